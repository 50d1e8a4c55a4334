// Template 102 as the headless display draws it, for comparison with what an X server shows of
// the real program.
#pragma once

#include <functional>
#include <map>

#include "display/png.h"
#include "win32/windows.h"

namespace qtest {

// The client area's pixels, and where each control lies in it.
struct Picture {
    display::Image image;
    std::map<int, RECT> controls;
};

// The dialog drawn once `prepare` has set its controls, at a display of `dpi`.
Picture headless_picture(const std::function<void(HWND)>& prepare, int dpi = 96);

// Sets the controls as a click of each button leaves them with 12 and hello typed: both boxes
// ticked, 12 in both wParam fields, hello in both lParam fields.
void show_both_clicks(HWND dlg);

// Pixels that differ between two pictures of the same size, within `area` (all of them when it
// is empty); -1 for pictures of other sizes.
int differing_pixels(const display::Image& a, const display::Image& b, RECT area = {});

}  // namespace qtest
