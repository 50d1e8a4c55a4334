// Enabled, shown, minimised.
#include "window/state.h"
#include "system/backend.h"
#include "window/focus.h"
#include "window/geometry.h"
#include "window/update.h"
#include "window/window_manager.h"

namespace win32 {
namespace {

std::map<display::SurfaceId, std::deque<bool>>& requested()
{
    return wm().iconic_requests;
}

void request_iconic(Wnd* w, bool iconic)
{
    requested()[w->surface].push_back(iconic);
    if (iconic)
        backend().minimize(w->surface);
    else
        backend().restore(w->surface);
}

void show(Wnd* w, bool activate)
{
    send(w, WM_SHOWWINDOW, TRUE, 0);
    if (!is_alive(w) || (w->style & WS_VISIBLE))
        return;
    w->style |= WS_VISIBLE;
    if (!w->parent && w->surface)
        backend().show(w->surface, true);
    invalidate(w, nullptr, true, true);
    if (activate && !w->parent && !(w->style & WS_DISABLED))
        set_active(w);
}

void hide(Wnd* w)
{
    send(w, WM_SHOWWINDOW, FALSE, 0);
    if (!is_alive(w) || !(w->style & WS_VISIBLE))
        return;
    clear_visible(w);
    give_up_focus_and_capture(w, true);
}

}  // namespace

void clear_visible(Wnd* w)
{
    if (!(w->style & WS_VISIBLE))
        return;
    w->style &= ~WS_VISIBLE;
    if (w->parent)
        invalidate_parent_area(w);
    else if (w->surface)
        backend().show(w->surface, false);
}

void forget_iconic_requests(display::SurfaceId surface)
{
    requested().erase(surface);
}

bool is_echo_of_request(Wnd* w, bool iconic)
{
    auto it = requested().find(w->surface);
    if (it == requested().end() || it->second.empty())
        return false;
    if (it->second.front() != iconic) {
        requested().erase(it);  // the desktop went its own way
        return false;
    }
    it->second.pop_front();
    return true;
}

// The state change a minimise or restore makes, whoever asked for it (ShowWindow or the desktop).
void set_iconic(Wnd* w, bool iconic)
{
    if (w->parent || w->iconic == iconic)
        return;
    w->iconic = iconic;
    if (iconic)
        w->style |= WS_MINIMIZE;
    else
        w->style &= ~WS_MINIMIZE;
    send(w, WM_SIZE, iconic ? SIZE_MINIMIZED : SIZE_RESTORED,
         iconic ? 0 : MAKELPARAM(width_of(w->client), height_of(w->client)));
    if (is_alive(w))
        invalidate(w, nullptr, true, true);
}

}  // namespace win32

using namespace win32;

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    Wnd* w = checked_wnd(hwnd);
    if (!w)
        return FALSE;
    bool was_disabled = (w->style & WS_DISABLED) != 0;
    if (enable && was_disabled) {
        w->style &= ~WS_DISABLED;
        if (w->surface) backend().set_enabled(w->surface, true);
        send(w, WM_ENABLE, TRUE, 0);
    } else if (!enable && !was_disabled) {
        send(w, WM_CANCELMODE, 0, 0);
        if (!is_alive(w))
            return FALSE;
        w->style |= WS_DISABLED;
        if (w->surface) backend().set_enabled(w->surface, false);
        if (Wnd* f = wnd_from_handle(wm().focus); f && is_descendant(w, f))
            set_focus(nullptr);
        if (Wnd* c = wnd_from_handle(wm().capture); c && is_descendant(w, c))
            ReleaseCapture();
        if (is_alive(w))
            send(w, WM_ENABLE, FALSE, 0);
    }
    return was_disabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    Wnd* w = checked_wnd(hwnd);
    return w && !(w->style & WS_DISABLED);
}

BOOL ShowWindow(HWND hwnd, int cmd)
{
    Wnd* w = checked_wnd(hwnd);
    if (!w)
        return FALSE;
    BOOL was_visible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    switch (cmd) {
    case SW_HIDE:
        if (was_visible)
            hide(w);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        if (!w->parent) {
            if (!was_visible)
                show(w, false);
            if (is_alive(w) && !w->iconic) {
                request_iconic(w, true);
                set_iconic(w, true);
            }
        }
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
    case SW_SHOWMAXIMIZED:
        if (!was_visible)
            show(w, true);
        if (is_alive(w) && w->iconic) {
            request_iconic(w, false);
            set_iconic(w, false);
            if (is_alive(w) && !(w->style & WS_DISABLED))
                set_active(w);
        }
        break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
        if (!was_visible)
            show(w, false);
        break;
    default:  // SW_SHOW and the rest
        if (!was_visible)
            show(w, true);
        break;
    }
    return was_visible;
}

BOOL IsWindowVisible(HWND hwnd)
{
    Wnd* w = wnd_from_handle(hwnd);
    return w && is_visible(w);
}

BOOL IsIconic(HWND hwnd)
{
    Wnd* w = checked_wnd(hwnd);
    return w && w->iconic;
}

BOOL IsZoomed(HWND hwnd)
{
    Wnd* w = checked_wnd(hwnd);
    return w && !w->iconic && (w->style & WS_MAXIMIZE);
}
