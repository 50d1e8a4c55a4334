// Pop-up menus: what CreatePopupMenu and AppendMenu build, and the one menu being tracked.
//
// A menu is a list of items owned by the process state and named by its handle. TrackPopupMenu
// shows one in a top-level window of the menu class ("#32768") that never activates, and runs a
// loop of its own until an item is chosen or the menu is cancelled. Internal to the windowing layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "process_state.h"
#include "win32/windows.h"

namespace win32::menu {

struct Item {
    UINT flags = 0;  // MF_SEPARATOR, MF_GRAYED, MF_DISABLED, MF_CHECKED
    UINT_PTR id = 0;
    std::string text;  // UTF-8; '&' marks the access key, a tab starts the right-aligned part

    bool separator() const { return flags & MF_SEPARATOR; }
    bool usable() const { return !separator() && !(flags & (MF_GRAYED | MF_DISABLED)); }
};

struct Menu {
    std::vector<Item> items;
};

struct Tracking;

struct MenuTable {
    std::unordered_map<HMENU, std::unique_ptr<Menu>> menus;
    std::uintptr_t next_handle = 0x40000;  // handles are never reused
    Tracking* tracking = nullptr;          // the menu on the screen now, if any
};

inline MenuTable& menus()
{
    return *process_state().menus;
}

// The menu of a handle; null (and ERROR_INVALID_MENU_HANDLE) when it is none.
Menu* checked_menu(HMENU handle);

// The character after a single '&' in an item's text, lower-cased for ASCII; 0 for none.
char32_t access_key(const std::string& text);

// The menu class: its window paints the tracked menu and never takes the activation.
void register_menu_class();
LRESULT CALLBACK menu_window_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace win32::menu
