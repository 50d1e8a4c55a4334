// A window's update region: the part of its client area that needs painting. Painting itself
// (WM_PAINT, BeginPaint) is done above; this is only the bookkeeping.
#pragma once

#include <vector>

#include "window/wnd.h"

namespace win32 {

// Adds a client rectangle of w (null: all of it) to its update region. Children get their
// overlapped part too when `all_children` or when w lacks WS_CLIPCHILDREN.
void invalidate(Wnd* w, const RECT* rect, bool erase, bool all_children);
void validate(Wnd* w, const RECT* rect, bool children);
// The part of the parent that a child covers needs painting again (the child moved or went).
void invalidate_parent_area(Wnd* child);
void clip_update_to_client(Wnd* w);
bool needs_paint(const Wnd* w);
// The windows a region call names: hwnd, or every top-level window for null or the desktop.
// ok is false (and the last error set) when hwnd is no window.
std::vector<Wnd*> update_targets(HWND hwnd, bool& ok);

}  // namespace win32
