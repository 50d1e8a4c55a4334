// The classic look of a pop-up menu: its size, where each item lies, and its pixels. The menu
// keeps its items; these functions only measure and paint them.
#pragma once

#include <vector>

#include "menu/menu.h"

namespace win32::menu {

struct Layout {
    int width = 0;
    int height = 0;
    std::vector<RECT> items;  // client coordinates, one per item
    int check_width = 0;      // the column of the check mark, left of the text
    int right_margin = 0;
};

// The menu's font: the platform's GUI font.
HFONT menu_font();
Layout measure(const Menu& menu);
// The item under a client point; -1 for none (the border, or outside).
int item_at(const Layout& layout, POINT client);
// A raised frame in the menu colour; the highlighted item (-1: none) in the selection colours;
// disabled items greyed, separators etched, checked ones ticked, access keys underlined.
void paint(HDC dc, const Menu& menu, const Layout& layout, int highlighted);

// Where a menu of the given size goes for TrackPopupMenu's point and alignment flags: kept
// inside the work area, on the other side of the point when it does not fit on the asked one.
POINT place(int x, int y, int width, int height, UINT flags);

}  // namespace win32::menu
