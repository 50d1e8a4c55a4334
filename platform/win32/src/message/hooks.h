// The WH_MSGFILTER hook chain.
#pragma once

#include <vector>

#include "win32/windows.h"

namespace win32 {

struct HookChain {
    struct Hook {
        HHOOK handle = nullptr;
        HOOKPROC proc = nullptr;
    };
    std::vector<Hook> chain;  // the latest installed is called first
    UINT_PTR next_handle = 0x3000;
};

}  // namespace win32
