#include "message/paint.h"
#include "window/update.h"
#include "window/window_manager.h"

namespace win32 {
namespace {

Wnd* first_to_paint(Wnd* w)
{
    if (!(w->style & WS_VISIBLE))
        return nullptr;
    if (needs_paint(w))
        return w;
    // A minimised window shows only what it paints itself: its children wait for the restore.
    if (w->iconic)
        return nullptr;
    for (Wnd* c : w->children) {
        if (Wnd* found = first_to_paint(c))
            return found;
    }
    return nullptr;
}

}  // namespace

Wnd* find_window_to_paint(Wnd* root)
{
    if (root)
        return is_visible(root) ? first_to_paint(root) : nullptr;
    for (Wnd* top : wm().top_levels) {
        if (Wnd* found = first_to_paint(top))
            return found;
    }
    return nullptr;
}

void paint_now(Wnd* w, bool children)
{
    HWND handle = w->handle;
    if (is_visible(w) && needs_paint(w)) {
        w->internal_paint = false;
        send(w, WM_PAINT, 0, 0);
    }
    if (!children || !wnd_from_handle(handle) || w->iconic)
        return;
    std::vector<HWND> kids;
    for (Wnd* c : w->children)
        kids.push_back(c->handle);
    for (HWND h : kids) {
        if (Wnd* c = wnd_from_handle(h))
            paint_now(c, true);
    }
}

}  // namespace win32

using namespace win32;

BOOL UpdateWindow(HWND hwnd)
{
    Wnd* w = checked_wnd(hwnd);
    if (!w)
        return FALSE;
    paint_now(w, true);
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* update, HRGN, UINT flags)
{
    bool ok;
    std::vector<HWND> handles;
    for (Wnd* w : update_targets(hwnd, ok))
        handles.push_back(w->handle);
    if (!ok)
        return FALSE;
    bool children = (flags & RDW_ALLCHILDREN) != 0;
    for (HWND h : handles) {
        Wnd* w = wnd_from_handle(h);
        if (!w)
            continue;
        if (flags & RDW_INVALIDATE)
            invalidate(w, update, (flags & RDW_ERASE) != 0, children);
        if (flags & RDW_INTERNALPAINT)
            w->internal_paint = true;
        if (flags & RDW_VALIDATE)
            validate(w, update, children);
        if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
            paint_now(w, true);
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase)
{
    Wnd* w = checked_wnd(hwnd);
    if (!w)
        return FALSE;
    RECT box{0, 0, 0, 0};
    for (const RECT& r : w->update)
        UnionRect(&box, &box, &r);
    if (erase && w->erase_pending && !w->update.empty()) {
        if (HDC dc = GetDC(hwnd)) {
            LRESULT erased = send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
            ReleaseDC(hwnd, dc);
            if (is_alive(w) && erased)
                w->erase_pending = false;
        }
    }
    if (rect)
        *rect = box;
    return !w->update.empty();
}
