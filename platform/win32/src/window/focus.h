// Keyboard focus, activation and capture, as the rest of the window manager changes them.
#pragma once

#include "window/wnd.h"

namespace win32 {

// Makes `top` (a top-level window, or null for none) the active window; how is WA_ACTIVE or
// WA_CLICKACTIVE. Returns the previously active window.
HWND set_active(Wnd* top, WORD how = WA_ACTIVE);
// Moves the focus to w (null: nowhere), activating its top-level window first.
HWND set_focus(Wnd* w);
// What becomes active when `leaving` is hidden or destroyed: its owner if it can take it,
// else the topmost other visible, enabled top-level window.
Wnd* next_active_after(Wnd* leaving);
// Called when w (and so its subtree) stops being visible or enabled or alive: the focus,
// activation and capture it holds go elsewhere.
void give_up_focus_and_capture(Wnd* w, bool activation_too);

}  // namespace win32
