// The caret: one per thread, drawn by inverting its rectangle, blinking by a timer while shown.
#pragma once

#include "win32/windows.h"

namespace win32 {

struct CaretState {
    HWND hwnd = nullptr;
    int width = 0;
    int height = 0;
    POINT pos{0, 0};
    int hide_level = 0;  // shown when 0
    bool drawn = false;  // the inverted rectangle is on the screen now
};

}  // namespace win32
