// The menu on the screen: what the menu's window and the item calls need to know of it.
#pragma once

#include "menu/menu_look.h"

namespace win32::menu {

struct Tracking {
    HMENU menu = nullptr;
    UINT flags = 0;          // TrackPopupMenu's
    HWND owner = nullptr;    // gets the notifications and the command
    HWND window = nullptr;   // of the menu class
    HWND active = nullptr;   // the active window when the menu opened; the menu closes when it changes
    Layout layout;
    int highlighted = -1;
    bool ended = false;
    bool chosen = false;
    UINT_PTR command = 0;
    bool alt_alone = false;  // Alt is down and no other key came since
};

// The menu closes without a command if it is on the screen (DestroyMenu, EndMenu).
void cancel_tracking_of(HMENU menu);
// Items were added or changed: the menu on the screen is measured and painted again.
void menu_changed(HMENU menu);
bool is_highlighted(HMENU menu, std::size_t index);

}  // namespace win32::menu
