#include <algorithm>

#include "system/backend.h"
#include "window/focus.h"
#include "window/geometry.h"
#include "window/state.h"
#include "window/update.h"
#include "window/window_manager.h"

namespace win32 {
namespace {

void restack(Wnd* w, HWND after)
{
    auto& list = siblings_of(w);
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    auto pos = list.begin();
    if (after == HWND_BOTTOM) {
        pos = list.end();
    } else if (Wnd* a = wnd_from_handle(after); a && a != w) {
        auto it = std::find(list.begin(), list.end(), a);
        if (it != list.end())
            pos = it + 1;
    }
    list.insert(pos, w);
    if (!w->parent && pos == list.begin() && w->surface)
        backend().raise(w->surface);
}

void show_by_pos(Wnd* w, bool show)
{
    if (show == ((w->style & WS_VISIBLE) != 0))
        return;
    if (show) {
        w->style |= WS_VISIBLE;
        if (!w->parent && w->surface)
            backend().show(w->surface, true);
        invalidate(w, nullptr, true, true);
    } else {
        clear_visible(w);
        give_up_focus_and_capture(w, true);
    }
}

}  // namespace
}  // namespace win32

using namespace win32;

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    Wnd* w = checked_wnd(hwnd);
    if (!w)
        return FALSE;
    WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
    // What SWP_NOMOVE and SWP_NOSIZE keep, as the caller asked and then as the handler of
    // WM_WINDOWPOSCHANGING left them (it may refuse a move, a resize or a restack that way).
    auto keep_unchanged = [&] {
        if (wp.flags & SWP_NOMOVE) {
            wp.x = w->rect.left;
            wp.y = w->rect.top;
        }
        if (wp.flags & SWP_NOSIZE) {
            wp.cx = width_of(w->rect);
            wp.cy = height_of(w->rect);
        }
    };
    keep_unchanged();
    send(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if (!is_alive(w))
        return FALSE;
    flags = wp.flags;
    keep_unchanged();
    fit_window_box(w->parent == nullptr, wp.x, wp.y, wp.cx, wp.cy);
    RECT old = w->rect;
    RECT now{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    bool moved = old.left != now.left || old.top != now.top;
    bool sized = width_of(old) != wp.cx || height_of(old) != wp.cy;
    if (!moved)
        wp.flags |= SWP_NOMOVE;
    if (!sized)
        wp.flags |= SWP_NOSIZE;
    bool redraw = !(flags & SWP_NOREDRAW) && is_visible(w);

    if ((moved || sized) && redraw && w->parent)
        invalidate_parent_area(w);
    w->rect = now;
    w->client = {0, 0, wp.cx, wp.cy};
    if (sized)
        clip_update_to_client(w);
    if (!w->parent && w->surface && (moved || sized))
        backend().set_frame(w->surface, to_display_rect(now));
    if (!(flags & SWP_NOZORDER))
        restack(w, wp.hwndInsertAfter);
    if ((moved || sized) && redraw && (w->parent || sized))
        invalidate(w, nullptr, true, true);

    if (flags & SWP_SHOWWINDOW)
        show_by_pos(w, true);
    else if (flags & SWP_HIDEWINDOW)
        show_by_pos(w, false);
    if (!is_alive(w))
        return FALSE;
    if (!w->parent && !(flags & SWP_NOACTIVATE) && is_visible(w) && !(w->style & WS_DISABLED))
        set_active(w);
    if (!is_alive(w))
        return FALSE;
    send(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW);
    return SetWindowPos(hwnd, nullptr, x, y, width, height, flags);
}
