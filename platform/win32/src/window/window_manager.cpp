#include <algorithm>

#include "window/desktop_link.h"
#include "window/window_manager.h"

namespace win32 {

Wnd* wnd_from_handle(HWND hwnd)
{
    return find_wnd(hwnd);
}

Wnd* checked_wnd(HWND hwnd)
{
    Wnd* w = find_wnd(hwnd);
    if (!w)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

Wnd* top_level_of(Wnd* w)
{
    while (w && w->parent)
        w = w->parent;
    return w;
}

bool is_visible(const Wnd* w)
{
    for (; w; w = w->parent) {
        if (!(w->style & WS_VISIBLE))
            return false;
    }
    return true;
}

bool is_descendant(const Wnd* ancestor, const Wnd* w)
{
    for (; w; w = w->parent) {
        if (w == ancestor)
            return true;
    }
    return false;
}

std::vector<Wnd*>& siblings_of(Wnd* w)
{
    return w->parent ? w->parent->children : wm().top_levels;
}

void free_graveyard()
{
    auto& manager = wm();
    if (manager.call_depth > 0)
        return;
    // An extension's destructor could destroy another window: free a moved-out list and look
    // again.
    while (!manager.graveyard.empty()) {
        auto dead = std::move(manager.graveyard);
        manager.graveyard.clear();
        dead.clear();
    }
}

HWND desktop_handle()
{
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x10010));
}

}  // namespace win32

HWND GetDesktopWindow()
{
    return win32::desktop_handle();
}

BOOL IsWindow(HWND hwnd)
{
    if (hwnd == win32::desktop_handle() || win32::wnd_from_handle(hwnd) != nullptr)
        return TRUE;
    if (!win32::is_foreign(hwnd))
        return FALSE;
    win32::desktop::Sender* sender = win32::desktop_sender();
    return sender && sender->is_window(win32::to_desktop(hwnd), win32::kForeignQueryMs).ok();
}
