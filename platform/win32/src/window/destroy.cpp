#include <algorithm>

#include "system/backend.h"
#include "window/focus.h"
#include "window/lifecycle.h"
#include "window/state.h"
#include "window/window_manager.h"
#include "window/wnd_class.h"

namespace win32 {
namespace {

std::vector<WindowCleanup>& cleanup_steps()
{
    static std::vector<WindowCleanup> steps;
    return steps;
}

std::vector<HWND> child_handles(const Wnd* w)
{
    std::vector<HWND> handles;
    for (const Wnd* c : w->children)
        handles.push_back(c->handle);
    return handles;
}

void hide_for_destroy(Wnd* w)
{
    clear_visible(w);
    give_up_focus_and_capture(w, true);
}

void send_destroy(Wnd* w)
{
    w->destroying = true;
    send(w, WM_DESTROY, 0, 0);
    if (!is_alive(w))
        return;
    for (HWND h : child_handles(w)) {
        Wnd* c = wnd_from_handle(h);
        if (c && c->parent == w && !c->destroying)
            send_destroy(c);
    }
}

void release_surface(Wnd* w)
{
    if (!w->surface)
        return;
    forget_drawn(w->surface);
    forget_iconic_requests(w->surface);
    if (auto* b = backend_if_any())
        b->destroy_surface(w->surface);
    w->surface = 0;
}

void unlink(Wnd* w)
{
    auto& list = siblings_of(w);
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    // A child still linked here is one whose own WM_NCDESTROY is under way further up the
    // stack (its handler destroyed this parent): it must not point at a freed parent.
    for (Wnd* c : w->children)
        c->parent = nullptr;
    w->children.clear();
    auto& manager = wm();
    if (manager.focus == w->handle)
        manager.focus = nullptr;
    if (manager.active == w->handle)
        manager.active = nullptr;
    if (manager.capture == w->handle)
        manager.capture = nullptr;
    for (Wnd* t : manager.top_levels) {
        if (t->owner == w)
            t->owner = nullptr;
    }
    release_surface(w);
    --w->cls->windows;
    if (std::unique_ptr<Wnd> owned = manager.handles.remove(w->handle))
        manager.graveyard.push_back(std::move(owned));
}

void nc_destroy(Wnd* w)
{
    if (w->nc_destroying)
        return;  // already being unmade further up the stack, which finishes it
    w->destroying = true;
    w->nc_destroying = true;
    for (HWND h : child_handles(w)) {
        Wnd* c = wnd_from_handle(h);
        if (c && c->parent == w)
            nc_destroy(c);
    }
    if (!is_alive(w))
        return;
    for (WindowCleanup step : cleanup_steps())
        step(w->handle);
    send(w, WM_NCDESTROY, 0, 0);
    if (is_alive(w))
        unlink(w);
}

}  // namespace

void register_window_cleanup(WindowCleanup step)
{
    cleanup_steps().push_back(step);
}

void detach_top_level(Wnd* w)
{
    auto& tops = wm().top_levels;
    tops.erase(std::remove(tops.begin(), tops.end(), w), tops.end());
    for (Wnd* t : tops) {
        if (t->owner == w)
            t->owner = nullptr;
    }
    w->owner = nullptr;
    release_surface(w);
}

void destroy_window(Wnd* w, bool tell)
{
    if (!is_alive(w))
        return;
    if (!tell) {
        nc_destroy(w);
        return;
    }
    w->destroying = true;
    if (!w->parent) {
        std::vector<HWND> owned;
        for (Wnd* t : wm().top_levels) {
            if (t->owner == w)
                owned.push_back(t->handle);
        }
        for (HWND h : owned) {
            if (Wnd* o = wnd_from_handle(h); o && !o->destroying)
                destroy_window(o);
        }
    }
    if (!is_alive(w))
        return;
    if (w->parent && !(w->ex_style & WS_EX_NOPARENTNOTIFY) && !w->parent->destroying)
        send(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, LOWORD(w->id)), reinterpret_cast<LPARAM>(w->handle));
    if (!is_alive(w))
        return;
    hide_for_destroy(w);
    if (!is_alive(w))
        return;
    send_destroy(w);
    if (is_alive(w))
        nc_destroy(w);
}

void destroy_all_windows()
{
    for (int guard = 0; guard < 1000 && !wm().top_levels.empty(); ++guard) {
        // Destroying the root owner takes its owned windows down first, as DestroyWindow does.
        Wnd* w = wm().top_levels.front();
        while (w->owner && is_alive(w->owner))
            w = w->owner;
        destroy_window(w);
    }
    collect_graveyard();
}

}  // namespace win32

BOOL DestroyWindow(HWND hwnd)
{
    win32::Wnd* w = win32::checked_wnd(hwnd);
    if (!w)
        return FALSE;
    if (!w->destroying)
        win32::destroy_window(w);
    win32::collect_graveyard();
    return TRUE;
}
