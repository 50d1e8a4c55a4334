// What a window does with a message its own procedure leaves alone.
#include <algorithm>
#include <array>
#include <cstring>

#include "resource/icon.h"
#include "system/backend.h"
#include "window/focus.h"
#include "window/geometry.h"
#include "window/window_manager.h"
#include "window/wnd_class.h"

namespace win32 {
namespace {

HBRUSH class_brush(const Wnd* w)
{
    HBRUSH brush = w->cls->background;
    auto value = reinterpret_cast<UINT_PTR>(brush);
    if (value >= 1 && value <= 31)
        return GetSysColorBrush(static_cast<int>(value - 1));
    return brush;
}

LRESULT fill_background(Wnd* w, HDC dc, HBRUSH brush)
{
    if (!dc || !brush)
        return 0;
    RECT client = client_rect_of(w);
    FillRect(dc, &client, brush);
    return 1;
}

void set_text(Wnd* w, LPCSTR text)
{
    w->text = text ? text : "";
    if (!w->parent && w->surface)
        backend().set_title(w->surface, w->text);
}

LRESULT get_text(const Wnd* w, WPARAM size, LPARAM buffer)
{
    auto* out = reinterpret_cast<char*>(buffer);
    if (!out || size == 0)
        return 0;
    size_t n = std::min(w->text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(out, w->text.data(), n);
    out[n] = '\0';
    return static_cast<LRESULT>(n);
}

HICON set_icon(Wnd* w, WPARAM which, HICON icon)
{
    HICON& slot = (which == ICON_BIG) ? w->icon_big : w->icon_small;
    HICON previous = slot;
    slot = icon;
    if (!w->parent && w->surface) {
        // Either icon stands in for the other one that is missing. The small one is taken at the
        // small-icon size, from its group's own image of that size where it has one.
        HICON big = w->icon_big ? w->icon_big : w->icon_small;
        HICON small = w->icon_small ? w->icon_small : w->icon_big;
        // The desktop is told only of a change: programs set both icons to one handle.
        const std::array<std::uint64_t, 2> shown{icon_serial(big), icon_serial(small)};
        if (w->icons_surface == w->surface && w->icons_shown == shown)
            return previous;
        w->icons_surface = w->surface;
        w->icons_shown = shown;
        display::IconPixels big_pixels, small_pixels;
        if (const IconImage* image = icon_image(big))
            big_pixels = {image->width, image->height, image->argb};
        const IconImage at_small = icon_image_at(small, GetSystemMetrics(SM_CXSMICON));
        if (!at_small.argb.empty())
            small_pixels = {at_small.width, at_small.height, at_small.argb};
        backend().set_icon(w->surface, big_pixels, small_pixels);
    }
    return previous;
}

LRESULT sys_command(Wnd* w, WPARAM wParam)
{
    switch (wParam & 0xFFF0) {
    case SC_CLOSE:
        send(w, WM_CLOSE, 0, 0);
        break;
    case SC_MINIMIZE:
        ShowWindow(w->handle, SW_MINIMIZE);
        break;
    case SC_RESTORE:
        ShowWindow(w->handle, SW_RESTORE);
        break;
    default:
        break;
    }
    return 0;
}

LRESULT control_colour(WPARAM wParam, UINT msg)
{
    auto dc = reinterpret_cast<HDC>(wParam);
    int background = (msg == WM_CTLCOLOREDIT) ? COLOR_WINDOW : COLOR_BTNFACE;
    if (dc) {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(background));
    }
    return reinterpret_cast<LRESULT>(GetSysColorBrush(background));
}

void window_pos_changed(Wnd* w, const WINDOWPOS* wp)
{
    if (!wp)
        return;
    HWND h = w->handle;
    if (!(wp->flags & SWP_NOMOVE)) {
        POINT p = client_position_for_move(w);
        send(w, WM_MOVE, 0, MAKELPARAM(p.x, p.y));
    }
    if (!(wp->flags & SWP_NOSIZE) && wnd_from_handle(h)) {
        WPARAM kind = w->iconic ? SIZE_MINIMIZED : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        send(w, WM_SIZE, kind, MAKELPARAM(width_of(w->client), height_of(w->client)));
    }
}

}  // namespace
}  // namespace win32

using namespace win32;

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Wnd* w = checked_wnd(hwnd);
    if (!w)
        return 0;
    switch (msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
            set_text(w, cs->lpszName);
        return TRUE;
    }
    case WM_SETTEXT:
        set_text(w, reinterpret_cast<LPCSTR>(lParam));
        return TRUE;
    case WM_GETTEXT:
        return get_text(w, wParam, lParam);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        return sys_command(w, wParam);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        if (BeginPaint(hwnd, &ps))
            EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return fill_background(w, reinterpret_cast<HDC>(wParam), class_brush(w));
    case WM_ICONERASEBKGND: {
        HBRUSH brush = class_brush(w);
        return fill_background(w, reinterpret_cast<HDC>(wParam), brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SETICON:
        return reinterpret_cast<LRESULT>(set_icon(w, wParam, reinterpret_cast<HICON>(lParam)));
    case WM_GETICON:
        if (wParam == ICON_BIG)
            return reinterpret_cast<LRESULT>(w->icon_big);
        if (wParam == ICON_SMALL)
            return reinterpret_cast<LRESULT>(w->icon_small);
        return reinterpret_cast<LRESULT>(w->icon_small ? w->icon_small : w->icon_big);  // ICON_SMALL2
    case WM_SETFONT:
        w->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(w->font);
    case WM_NCHITTEST:
        return HTCLIENT;
    case WM_MOUSEACTIVATE:
        if (w->parent && (w->style & WS_CHILD)) {
            LRESULT r = send(w->parent, WM_MOUSEACTIVATE, wParam, lParam);
            if (r)
                return r;
        }
        return MA_ACTIVATE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam))
            SetFocus(hwnd);
        return 0;
    case WM_GETDLGCODE:
        return 0;
    case WM_QUERYDRAGICON:
        return reinterpret_cast<LRESULT>(w->cls->icon);
    case WM_SETREDRAW:
        // Turning redraw off hides the window from painting without hiding it from the user.
        if (wParam)
            w->style |= WS_VISIBLE;
        else
            w->style &= ~WS_VISIBLE;
        return 0;
    case WM_WINDOWPOSCHANGED:
        window_pos_changed(w, reinterpret_cast<const WINDOWPOS*>(lParam));
        return 0;
    case WM_CANCELMODE:
        if (wm().capture == hwnd)
            ReleaseCapture();
        return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
        return control_colour(wParam, msg);
    case WM_NCACTIVATE:
        return TRUE;
    // A context menu is asked for by a right-button release (at its screen point), by Shift+F10
    // and by the Menu key (lParam -1); a child that shows none passes the request to its parent.
    case WM_RBUTTONUP: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(hwnd, &p);
        send(w, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(p.x, p.y));
        return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) >= 0)
            send(w, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), static_cast<LPARAM>(-1));
        return 0;
    case WM_KEYUP:
        if (wParam == VK_APPS)
            send(w, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), static_cast<LPARAM>(-1));
        return 0;
    case WM_CONTEXTMENU:
        if (w->parent && (w->style & WS_CHILD))
            return send(w->parent, WM_CONTEXTMENU, wParam, lParam);
        return 0;
    default:
        return 0;
    }
}
