// Per-window state of the window manager. Internal to the windowing layer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/display.h"
#include "win32/platform.h"
#include "win32/windows.h"

namespace win32 {

struct WndClass;

struct Wnd {
    HWND handle = nullptr;
    WndClass* cls = nullptr;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    DWORD thread = 0;  // the thread that made it, for GetWindowThreadProcessId
    DWORD style = 0;
    DWORD ex_style = 0;
    Wnd* parent = nullptr;       // child windows only
    Wnd* owner = nullptr;        // top-level windows only
    std::vector<Wnd*> children;  // z-order: first is the top, which is also creation order
    RECT rect{};                 // window rectangle: parent-client coordinates for children,
                                 // screen coordinates for top-level windows
    RECT client{};               // client rectangle relative to rect's top-left corner
    std::string text;            // UTF-8
    LONG_PTR id = 0;             // control ID (children), menu (top-level)
    LONG_PTR user_data = 0;
    std::vector<unsigned char> extra;  // cbWndExtra bytes (DWLP_* for dialogs)
    HFONT font = nullptr;              // what WM_SETFONT stored, for controls that keep one
    HICON icon_big = nullptr;
    HICON icon_small = nullptr;
    // Top-level windows: the icons (icon_serial, big then small) last given to their surface.
    display::SurfaceId icons_surface = 0;
    std::array<std::uint64_t, 2> icons_shown{};
    bool destroying = false;     // WM_DESTROY sent, handle still valid until WM_NCDESTROY
    bool nc_destroying = false;  // being unmade: WM_NCDESTROY is sent once, no new children
    bool iconic = false;
    bool internal_paint = false;

    // Region that needs painting, in client coordinates; empty rectangles are dropped.
    std::vector<RECT> update;
    bool erase_pending = false;

    // Top-level windows: their surface on the display.
    display::SurfaceId surface = 0;

    // Dialog-manager and control state hung on the window by the layer that creates it.
    struct Extension {
        virtual ~Extension() = default;
    };
    std::unique_ptr<Extension> dialog;   // set by the dialog manager
    std::unique_ptr<Extension> control;  // set by a predefined control's procedure
};

// Looks a handle up; null for a handle that is not (or no longer) a window.
Wnd* wnd_from_handle(HWND hwnd);
Wnd* top_level_of(Wnd* w);
// Origin of the window's client area in the pixels of its top-level surface.
POINT client_origin_in_surface(Wnd* w);
// Client-area rectangle of w, clipped by all its ancestors, in surface coordinates.
RECT visible_client_in_surface(Wnd* w);

}  // namespace win32
