#include <algorithm>

#include "system/backend.h"
#include "window/focus.h"
#include "window/window_manager.h"

namespace win32 {
namespace {

bool can_be_active(const Wnd* w)
{
    return w && is_alive(w) && !w->destroying && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

bool owned_by(const Wnd* w, const Wnd* owner)
{
    for (const Wnd* o = w->owner; o; o = o->owner) {
        if (o == owner)
            return true;
    }
    return false;
}

// The window goes to the top, and the windows it owns stay above it.
void bring_to_top(Wnd* top)
{
    auto& list = wm().top_levels;
    auto it = std::find(list.begin(), list.end(), top);
    if (it != list.end())
        std::rotate(list.begin(), it, it + 1);
    std::stable_partition(list.begin(), list.end(), [&](const Wnd* w) { return owned_by(w, top); });
    if (top->surface)
        backend().raise(top->surface);
}

}  // namespace

HWND set_active(Wnd* top, WORD how)
{
    auto& manager = wm();
    HWND previous = manager.active;
    if (top && previous == top->handle)
        return previous;
    if (top && (top->destroying || (top->style & WS_DISABLED)))
        return nullptr;
    manager.active = handle_of(top);
    // A menu on the screen belongs to the activation it opened in.
    EndMenu();
    if (Wnd* old = wnd_from_handle(previous)) {
        send(old, WM_NCACTIVATE, FALSE, 0);
        send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, old->iconic ? 1 : 0), reinterpret_cast<LPARAM>(handle_of(top)));
    }
    if (top && is_alive(top) && manager.active == top->handle) {
        bring_to_top(top);
        send(top, WM_NCACTIVATE, TRUE, 0);
        if (is_alive(top))
            send(top, WM_ACTIVATE, MAKEWPARAM(how, top->iconic ? 1 : 0), reinterpret_cast<LPARAM>(previous));
    }
    // The focus stays only inside the active window.
    Wnd* focus = wnd_from_handle(manager.focus);
    Wnd* active = wnd_from_handle(manager.active);
    if (focus && (!active || top_level_of(focus) != active))
        set_focus(nullptr);
    return previous;
}

HWND set_focus(Wnd* w)
{
    auto& manager = wm();
    HWND previous = manager.focus;
    if (w) {
        Wnd* top = top_level_of(w);
        if (manager.active != top->handle) {
            set_active(top);
            if (!is_alive(w))
                return previous;
        }
        if (manager.focus == w->handle)
            return previous;
    } else if (!manager.focus) {
        return nullptr;
    }
    HWND old = manager.focus;
    manager.focus = handle_of(w);
    if (Wnd* o = wnd_from_handle(old))
        send(o, WM_KILLFOCUS, reinterpret_cast<WPARAM>(handle_of(w)), 0);
    if (w && is_alive(w) && manager.focus == w->handle)
        send(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return previous;
}

Wnd* next_active_after(Wnd* leaving)
{
    if (leaving->owner && can_be_active(leaving->owner) && leaving->owner != leaving)
        return leaving->owner;
    for (Wnd* t : wm().top_levels) {
        if (t != leaving && t->owner != leaving && can_be_active(t) && !t->iconic)
            return t;
    }
    return nullptr;
}

void give_up_focus_and_capture(Wnd* w, bool activation_too)
{
    auto& manager = wm();
    if (Wnd* c = wnd_from_handle(manager.capture); c && is_descendant(w, c))
        ReleaseCapture();
    if (activation_too && manager.active == w->handle && !w->parent)
        set_active(next_active_after(w));
    if (Wnd* f = wnd_from_handle(manager.focus); f && is_descendant(w, f)) {
        // Focus moves to the parent of the window that goes away, if it can take it.
        Wnd* parent = w->parent;
        if (parent && is_visible(parent) && !(parent->style & WS_DISABLED) && !parent->destroying)
            set_focus(parent);
        else
            set_focus(nullptr);
    }
}

}  // namespace win32

using namespace win32;

HWND SetFocus(HWND hwnd)
{
    if (!hwnd)
        return set_focus(nullptr);
    Wnd* w = checked_wnd(hwnd);
    if (!w || w->destroying)
        return nullptr;
    for (Wnd* a = w; a; a = a->parent) {
        if (a->style & WS_DISABLED)
            return nullptr;
    }
    return set_focus(w);
}

HWND GetFocus()
{
    return wm().focus;
}

HWND SetActiveWindow(HWND hwnd)
{
    if (!hwnd)
        return set_active(nullptr);
    Wnd* w = checked_wnd(hwnd);
    if (!w)
        return nullptr;
    return set_active(top_level_of(w));
}

HWND GetActiveWindow()
{
    return wm().active;
}

BOOL SetForegroundWindow(HWND hwnd)
{
    Wnd* w = checked_wnd(hwnd);
    if (!w)
        return FALSE;
    Wnd* top = top_level_of(w);
    set_active(top);
    return wm().active == top->handle;
}

HWND GetForegroundWindow()
{
    return wm().active;
}

HWND SetCapture(HWND hwnd)
{
    auto& manager = wm();
    HWND previous = manager.capture;
    Wnd* w = checked_wnd(hwnd);
    if (!w)
        return nullptr;
    manager.capture = hwnd;
    if (Wnd* old = wnd_from_handle(previous); old && old != w)
        send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return previous;
}

HWND GetCapture()
{
    return wm().capture;
}

BOOL ReleaseCapture()
{
    auto& manager = wm();
    HWND previous = manager.capture;
    manager.capture = nullptr;
    if (Wnd* old = wnd_from_handle(previous))
        send(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}
