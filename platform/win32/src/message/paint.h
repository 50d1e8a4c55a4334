// Update regions and the choice of the next window to paint.
#pragma once

#include "wnd.h"

namespace win32 {

// Adds a client rectangle of w (null: all of it) to its update region. Children get their
// overlapped part too when `all_children` or when w lacks WS_CLIPCHILDREN.
void invalidate(Wnd* w, const RECT* rect, bool erase, bool all_children);
void validate(Wnd* w, const RECT* rect, bool children);
// The part of the parent that a child covers needs painting again (the child moved or went).
void invalidate_parent_area(Wnd* child);
void clip_update_to_client(Wnd* w);
bool needs_paint(const Wnd* w);
// First window needing paint in a pre-order walk (parents before children) of the visible
// windows under `root`, or of every top-level window when root is null.
Wnd* find_window_to_paint(Wnd* root);
// Sends WM_PAINT now to w and, with children, to its invalid descendants.
void paint_now(Wnd* w, bool children);
// The surface of w goes away: drop what was noted as drawn on it.
void forget_drawn(Wnd* w);

}  // namespace win32
