// Window state changes that more than one caller makes.
#pragma once

#include "window/wnd.h"

namespace win32 {

// Minimises or restores a top-level window's state: IsIconic, WM_SIZE, a full repaint.
// The surface itself is the caller's business (it may be the desktop that did it).
void set_iconic(Wnd* w, bool iconic);
// A desktop reports back the minimising and restoring it was asked for; those reports change
// nothing. Returns true for such an echo (and consumes it).
bool is_echo_of_request(Wnd* w, bool iconic);
void forget_iconic_requests(display::SurfaceId surface);
// Takes a visible window off the screen: clears WS_VISIBLE, then repaints what a child covered
// or hides a top-level window's surface. The focus and capture it holds are the caller's to
// give up.
void clear_visible(Wnd* w);

}  // namespace win32
