#include <algorithm>
#include <cstdlib>

#include "accessibility/accessibility.h"
#include "system/backend.h"
#include "window/desktop_link.h"
#include "window/geometry.h"
#include "window/lifecycle.h"
#include "window/update.h"
#include "window/window_manager.h"
#include "window/wnd_class.h"

namespace win32 {
namespace {

void place_default(int& x, int& y, int& width, int& height, bool top_level)
{
    if (!top_level) {
        if (x == CW_USEDEFAULT)
            x = y = 0;
        if (width == CW_USEDEFAULT)
            width = height = 0;
        return;
    }
    if (x != CW_USEDEFAULT && width != CW_USEDEFAULT)
        return;  // the desktop's work area is a round trip to its server: asked only when needed
    display::Rect work = backend().work_area();
    if (x == CW_USEDEFAULT) {
        x = work.x + 40;
        y = work.y + 40;
    }
    if (width == CW_USEDEFAULT) {
        width = work.width * 2 / 3;
        height = work.height * 2 / 3;
    }
}

}  // namespace

display::SurfaceDesc surface_desc(const Wnd* w)
{
    display::SurfaceDesc desc;
    desc.frame = {w->rect.left, w->rect.top, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    desc.title = w->text;
    desc.resizable = (w->style & WS_THICKFRAME) != 0;
    desc.app_window = ((w->ex_style & WS_EX_APPWINDOW) || !w->owner) && !(w->ex_style & WS_EX_TOOLWINDOW);
    desc.has_close_box = (w->style & WS_SYSMENU) != 0;
    desc.has_minimize_box = (w->style & WS_SYSMENU) && (w->style & WS_MINIMIZEBOX);
    desc.has_maximize_box = (w->style & WS_SYSMENU) && (w->style & WS_MAXIMIZEBOX);
    desc.owner = w->owner ? w->owner->surface : 0;
    desc.dialog = w->owner && (w->style & WS_CAPTION) == WS_CAPTION;
    // A captionless pop-up that never activates is a menu's window.
    desc.popup = (w->style & WS_POPUP) && (w->style & WS_CAPTION) != WS_CAPTION &&
                 (w->ex_style & WS_EX_NOACTIVATE);
    // Placed at the centre of the work area or of its owner (a dialog without a place of its
    // own, DS_CENTER): the frame the desktop draws around it is what is to be centred.
    auto centred_on = [&](const display::Rect& on) {
        return on.width > 0 && std::abs(2 * desc.frame.x + desc.frame.width - 2 * on.x - on.width) <= 1 &&
               std::abs(2 * desc.frame.y + desc.frame.height - 2 * on.y - on.height) <= 1;
    };
    const Wnd* owner = w->owner;
    desc.centred = centred_on(backend().work_area()) ||
                   (owner && centred_on({owner->rect.left, owner->rect.top, owner->rect.right - owner->rect.left,
                                         owner->rect.bottom - owner->rect.top}));
    return desc;
}

void attach_top_level(Wnd* w)
{
    w->owner = nullptr;
    wm().top_levels.insert(wm().top_levels.begin(), w);
    w->surface = backend().create_surface(surface_desc(w));
    if (w->style & WS_VISIBLE)
        backend().show(w->surface, true);
}

Wnd* new_window(WndClass* cls, HINSTANCE instance, DWORD style, DWORD ex_style, Wnd* parent)
{
    auto& manager = wm();
    // The upper half of the handle names this process on the desktop, so that the handle names
    // this window and no other for every program there.
    Wnd* w = manager.handles.add(std::make_unique<Wnd>(), desktop_process());
    if (!w)
        return nullptr;
    w->thread = GetCurrentThreadId();
    w->cls = cls;
    w->proc = cls->proc;
    w->instance = instance;
    w->style = style;
    w->ex_style = ex_style;
    w->extra.assign(static_cast<size_t>(cls->wnd_extra), 0);
    if (style & WS_CHILD) {
        w->parent = parent;
        parent->children.push_back(w);
    } else {
        w->owner = top_level_of(parent);
        manager.top_levels.insert(manager.top_levels.begin(), w);
    }
    ++cls->windows;
    return w;
}

}  // namespace win32

using namespace win32;

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param)
{
    if (parent == desktop_handle())
        parent = nullptr;
    Wnd* parent_w = nullptr;
    if (parent && !(parent_w = checked_wnd(parent)))
        return nullptr;
    if (parent_w && parent_w->nc_destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);  // it is going away with all it holds
        return nullptr;
    }
    if ((style & WS_CHILD) && !parent_w) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
    }
    WndClass* cls = find_class(instance, className);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    bool child = (style & WS_CHILD) != 0;
    place_default(x, y, width, height, !child);
    fit_window_box(!child, x, y, width, height);

    if (!child) {
        answer_desktop_requests();
        a11y::start_if_wanted();
    }
    Wnd* w = new_window(cls, instance, style & ~WS_VISIBLE, exStyle, parent_w);
    if (!w) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // every handle of the session has been issued
        return nullptr;
    }
    HWND hwnd = w->handle;
    w->id = reinterpret_cast<LONG_PTR>(menuOrId);
    w->rect = {x, y, x + width, y + height};
    w->client = {0, 0, width, height};
    if (!child) {
        display::SurfaceDesc desc = surface_desc(w);
        if (windowName && !IS_INTRESOURCE(windowName))
            desc.title = windowName;  // the text itself is set by WM_NCCREATE
        w->surface = backend().create_surface(desc);
    }

    CREATESTRUCTA cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menuOrId;
    cs.hwndParent = parent;
    cs.cy = height;
    cs.cx = width;
    cs.y = y;
    cs.x = x;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    auto cs_param = reinterpret_cast<LPARAM>(&cs);

    if (!send(w, WM_NCCREATE, 0, cs_param)) {
        if (is_alive(w))
            destroy_window(w, false);
        collect_graveyard();
        return nullptr;
    }
    if (!is_alive(w))
        return nullptr;
    if (send(w, WM_CREATE, 0, cs_param) == -1) {
        DestroyWindow(hwnd);
        collect_graveyard();
        return nullptr;
    }
    if (!is_alive(w))
        return nullptr;

    // The handlers may have moved the window already; report where it is now.
    send(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width_of(w->client), height_of(w->client)));
    if (is_alive(w)) {
        POINT origin = client_position_for_move(w);
        send(w, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
    }
    if (child && is_alive(w) && !(exStyle & WS_EX_NOPARENTNOTIFY))
        send(parent_w, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, LOWORD(w->id)), reinterpret_cast<LPARAM>(hwnd));
    if (is_alive(w) && (style & WS_VISIBLE))
        ShowWindow(hwnd, SW_SHOW);
    return is_alive(w) ? hwnd : nullptr;
}
