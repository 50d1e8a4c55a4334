// Where windows are: client origins on the screen and in their top-level surface.
#pragma once

#include "window/wnd.h"

namespace win32 {

POINT client_screen_origin(const Wnd* w);
// The position WM_MOVE reports: the client origin in the parent's client area, or on the
// screen for a top-level window.
POINT client_position_for_move(const Wnd* w);
inline int width_of(const RECT& r)
{
    return r.right - r.left;
}
inline int height_of(const RECT& r)
{
    return r.bottom - r.top;
}
inline RECT client_rect_of(const Wnd* w)
{
    return {0, 0, width_of(w->client), height_of(w->client)};
}
inline display::Rect to_display_rect(const RECT& r)
{
    return {r.left, r.top, width_of(r), height_of(r)};
}

// Brings a window's position and size into range before it is stored: coordinates fit the
// signed 16-bit words that WM_MOVE and WM_SIZE carry, sizes are not negative, and a top-level
// window is no larger than the largest track size (SM_CXMAXTRACK, SM_CYMAXTRACK), so that no
// call or template can ask the display for an absurd surface or overflow a rectangle.
void fit_window_box(bool top_level, int& x, int& y, int& width, int& height);

// The deepest visible, enabled window under a point of top's client area that does not answer
// HTTRANSPARENT; top itself when no child is there. Sends WM_NCHITTEST.
Wnd* hit_test(Wnd* top, POINT client_point);

}  // namespace win32
