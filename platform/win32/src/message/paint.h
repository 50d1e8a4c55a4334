// The choice of the next window to paint, and painting now.
#pragma once

#include "window/wnd.h"

namespace win32 {

// First window needing paint in a pre-order walk (parents before children) of the visible
// windows under `root`, or of every top-level window when root is null.
Wnd* find_window_to_paint(Wnd* root);
// Sends WM_PAINT now to w and, with children, to its invalid descendants.
void paint_now(Wnd* w, bool children);

}  // namespace win32
