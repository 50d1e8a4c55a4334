// Window state changes that more than one caller makes.
#pragma once

#include "wnd.h"

namespace win32 {

// Minimises or restores a top-level window's state: IsIconic, WM_SIZE, a full repaint.
// The surface itself is the caller's business (it may be the desktop that did it).
void set_iconic(Wnd* w, bool iconic);

}  // namespace win32
