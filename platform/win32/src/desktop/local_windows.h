// What the receiver needs from the windowing layer of its own process. The windowing layer
// implements it; every call comes on the user-interface thread, from Receiver::dispatch().
//
// Handles here are the process's own (the low half of a desktop handle). Nothing in these calls
// comes as an address from the other process: texts have been copied into this process's memory
// by the receiver before deliver() sees a pointer to them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win32/types.h"

namespace win32::desktop {

class LocalWindows {
public:
    struct Window {
        std::uint32_t handle = 0;
        std::uint32_t thread = 0;
        std::string class_name;
        std::string caption;
    };

    virtual ~LocalWindows() = default;
    // Top-level windows, front to back.
    virtual std::vector<Window> top_level_windows() = 0;
    // The direct child with this control ID, as GetDlgItem finds it; 0 for none.
    virtual std::uint32_t child_by_id(std::uint32_t parent, int id) = 0;
    virtual bool is_window(std::uint32_t handle) = 0;
    // Calls the window procedure now, as a send from another process (InSendMessage is TRUE).
    virtual LRESULT deliver(std::uint32_t handle, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // Queues the message for the window's thread; false when the window is gone.
    virtual bool post(std::uint32_t handle, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
};

}  // namespace win32::desktop
