#include <algorithm>

#include "system/backend.h"
#include "window/geometry.h"
#include "window/window_manager.h"

namespace win32 {

POINT client_screen_origin(const Wnd* w)
{
    POINT origin{0, 0};
    for (; w; w = w->parent) {
        origin.x += w->rect.left + w->client.left;
        origin.y += w->rect.top + w->client.top;
    }
    return origin;
}

void fit_window_box(bool top_level, int& x, int& y, int& width, int& height)
{
    constexpr int kLow = -32768;
    constexpr int kHigh = 32767;
    x = std::clamp(x, kLow, kHigh);
    y = std::clamp(y, kLow, kHigh);
    width = std::clamp(width, 0, kHigh);
    height = std::clamp(height, 0, kHigh);
    if (top_level) {
        width = std::min(width, GetSystemMetrics(SM_CXMAXTRACK));
        height = std::min(height, GetSystemMetrics(SM_CYMAXTRACK));
    }
}

POINT client_position_for_move(const Wnd* w)
{
    return {w->rect.left + w->client.left, w->rect.top + w->client.top};
}

POINT client_origin_in_surface(Wnd* w)
{
    POINT origin{0, 0};
    for (; w && w->parent; w = w->parent) {
        origin.x += w->rect.left + w->client.left;
        origin.y += w->rect.top + w->client.top;
    }
    if (w) {
        origin.x += w->client.left;
        origin.y += w->client.top;
    }
    return origin;
}

RECT visible_client_in_surface(Wnd* w)
{
    POINT origin = client_origin_in_surface(w);
    RECT visible{origin.x, origin.y, origin.x + width_of(w->client), origin.y + height_of(w->client)};
    for (Wnd* a = w->parent; a; a = a->parent) {
        POINT o = client_origin_in_surface(a);
        RECT clip{o.x, o.y, o.x + width_of(a->client), o.y + height_of(a->client)};
        if (!IntersectRect(&visible, &visible, &clip))
            return {0, 0, 0, 0};
    }
    return visible;
}

namespace {

bool screen_offset(HWND hwnd, POINT& origin)
{
    if (!hwnd || hwnd == desktop_handle()) {
        origin = {0, 0};
        return true;
    }
    Wnd* w = checked_wnd(hwnd);
    if (!w)
        return false;
    origin = client_screen_origin(w);
    return true;
}

}  // namespace

Wnd* hit_test(Wnd* top, POINT pt)
{
    Wnd* found = top;
    for (bool descended = true; descended;) {
        descended = false;
        HWND parent_handle = found->handle;
        std::vector<HWND> candidates;
        for (Wnd* c : found->children)
            candidates.push_back(c->handle);
        for (HWND h : candidates) {
            Wnd* c = wnd_from_handle(h);
            if (!c || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED))
                continue;
            RECT r = c->rect;
            if (pt.x < r.left || pt.x >= r.right || pt.y < r.top || pt.y >= r.bottom)
                continue;
            POINT screen = client_screen_origin(c->parent);
            screen.x += pt.x;
            screen.y += pt.y;
            LRESULT ht = send(c, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
            if (!is_alive(c) || !wnd_from_handle(parent_handle))
                return nullptr;
            if (ht == HTTRANSPARENT)
                continue;
            pt.x -= r.left + c->client.left;
            pt.y -= r.top + c->client.top;
            found = c;
            descended = true;
            break;
        }
    }
    return found;
}

}  // namespace win32

using namespace win32;

BOOL GetClientRect(HWND hwnd, LPRECT rect)
{
    if (hwnd == desktop_handle() && rect) {
        display::Rect s = backend().screen();
        *rect = {0, 0, s.width, s.height};
        return TRUE;
    }
    Wnd* w = checked_wnd(hwnd);
    if (!w || !rect)
        return FALSE;
    *rect = client_rect_of(w);
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect)
{
    if (hwnd == desktop_handle() && rect) {
        display::Rect s = backend().screen();
        *rect = {s.x, s.y, s.x + s.width, s.y + s.height};
        return TRUE;
    }
    Wnd* w = checked_wnd(hwnd);
    if (!w || !rect)
        return FALSE;
    POINT origin = w->parent ? client_screen_origin(w->parent) : POINT{0, 0};
    *rect = w->rect;
    OffsetRect(rect, origin.x, origin.y);
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point)
{
    POINT origin;
    if (!screen_offset(hwnd, origin) || !point)
        return FALSE;
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point)
{
    POINT origin;
    if (!screen_offset(hwnd, origin) || !point)
        return FALSE;
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count)
{
    POINT a, b;
    if (!screen_offset(from, a) || !screen_offset(to, b))
        return 0;
    int dx = a.x - b.x;
    int dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    SetLastError(ERROR_SUCCESS);
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD, BOOL, DWORD)
{
    // The desktop draws the frames: a window's rectangle is its client area.
    return rect != nullptr;
}

HWND WindowFromPoint(POINT point)
{
    for (Wnd* top : wm().top_levels) {
        if (!(top->style & WS_VISIBLE) || top->iconic)
            continue;
        if (point.x < top->rect.left || point.x >= top->rect.right || point.y < top->rect.top ||
            point.y >= top->rect.bottom)
            continue;
        POINT local{point.x - top->rect.left, point.y - top->rect.top};
        Wnd* hit = hit_test(top, local);
        return handle_of(hit);
    }
    return nullptr;
}

HWND ChildWindowFromPoint(HWND parent, POINT point)
{
    Wnd* w = checked_wnd(parent);
    if (!w)
        return nullptr;
    RECT client = client_rect_of(w);
    if (!PtInRect(&client, point))
        return nullptr;
    for (Wnd* c : w->children) {
        if (PtInRect(&c->rect, point))
            return c->handle;
    }
    return parent;
}

UINT GetDpiForWindow(HWND hwnd)
{
    if (!checked_wnd(hwnd))
        return 0;
    return static_cast<UINT>(backend().dpi());
}
