#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "window/desktop_link.h"
#include "window/focus.h"
#include "window/lifecycle.h"
#include "window/update.h"
#include "window/window_manager.h"
#include "window/wnd_class.h"

using namespace win32;

BOOL IsChild(HWND parent, HWND hwnd)
{
    Wnd* p = wnd_from_handle(parent);
    Wnd* w = wnd_from_handle(hwnd);
    return p && w && w != p && is_descendant(p, w);
}

HWND GetParent(HWND hwnd)
{
    Wnd* w = checked_wnd(hwnd);
    if (!w)
        return nullptr;
    if (w->style & WS_CHILD)
        return handle_of(w->parent);
    return (w->style & WS_POPUP) ? handle_of(w->owner) : nullptr;
}

HWND SetParent(HWND child, HWND newParent)
{
    Wnd* w = checked_wnd(child);
    if (!w)
        return nullptr;
    if (newParent == desktop_handle())
        newParent = nullptr;
    Wnd* p = nullptr;
    if (newParent && !(p = checked_wnd(newParent)))
        return nullptr;
    if (p && p->nc_destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (p && is_descendant(w, p)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Wnd* old = w->parent;
    HWND old_handle = old ? old->handle : desktop_handle();
    if (old == p)
        return old_handle;
    // As if hidden while it moves: the focus, capture and activation it holds stay behind.
    give_up_focus_and_capture(w, true);
    if (!is_alive(w) || (p && !is_alive(p)))
        return nullptr;
    if (old) {
        if (is_visible(w))
            invalidate_parent_area(w);
        auto& list = old->children;
        list.erase(std::remove(list.begin(), list.end(), w), list.end());
    } else {
        detach_top_level(w);
    }
    w->parent = p;
    if (p) {
        p->children.insert(p->children.begin(), w);
    } else {
        attach_top_level(w);
    }
    if (is_visible(w))
        invalidate(w, nullptr, true, true);
    return old_handle;
}

HWND GetAncestor(HWND hwnd, UINT flags)
{
    Wnd* w = checked_wnd(hwnd);
    if (!w)
        return nullptr;
    switch (flags) {
    case GA_PARENT:
        return w->parent ? w->parent->handle : desktop_handle();
    case GA_ROOT:
        return top_level_of(w)->handle;
    case GA_ROOTOWNER: {
        Wnd* root = top_level_of(w);
        while (root->owner)
            root = root->owner;
        return root->handle;
    }
    default:
        return nullptr;
    }
}

HWND GetWindow(HWND hwnd, UINT cmd)
{
    // The desktop's children are the top-level windows.
    if (hwnd == desktop_handle() && cmd == GW_CHILD)
        return GetTopWindow(nullptr);
    Wnd* w = checked_wnd(hwnd);
    if (!w)
        return nullptr;
    if (cmd == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front()->handle;
    if (cmd == GW_OWNER)
        return w->parent ? nullptr : handle_of(w->owner);
    auto& list = siblings_of(w);
    auto it = std::find(list.begin(), list.end(), w);
    switch (cmd) {
    case GW_HWNDFIRST:
        return list.front()->handle;
    case GW_HWNDLAST:
        return list.back()->handle;
    case GW_HWNDNEXT:
        return (it == list.end() || it + 1 == list.end()) ? nullptr : (*(it + 1))->handle;
    case GW_HWNDPREV:
        return (it == list.begin() || it == list.end()) ? nullptr : (*(it - 1))->handle;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd)
{
    if (!hwnd || hwnd == desktop_handle())
        return wm().top_levels.empty() ? nullptr : wm().top_levels.front()->handle;
    return GetWindow(hwnd, GW_CHILD);
}

namespace {

// Class names and captions are looked for without regard to case (ASCII letters; other bytes
// as they are), in this process as in the others.
bool same_text(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool is_atom(LPCSTR className)
{
    return className && IS_INTRESOURCE(className);
}

bool own_window_matches(const Wnd* w, LPCSTR className, LPCSTR windowName)
{
    if (className) {
        const bool same = is_atom(className)
                              ? w->cls->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className))
                              : same_text(w->cls->name, className);
        if (!same)
            return false;
    }
    return !windowName || same_text(w->text, windowName);
}

// A window of another process as listed: a caption as long as the list allows may have been cut,
// and is then asked of the window itself.
bool listed_window_matches(const desktop::WindowInfo& info, LPCSTR className, LPCSTR windowName)
{
    if (className && !same_text(info.class_name, className))
        return false;
    if (!windowName)
        return true;
    if (info.caption.size() < desktop::kListedCaption)
        return same_text(info.caption, windowName);
    const HWND hwnd = from_desktop(info.handle);
    const int length = GetWindowTextLengthA(hwnd);
    if (length < 0 || static_cast<std::size_t>(length) != std::strlen(windowName))
        return false;
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    return GetWindowTextA(hwnd, text.data(), length + 1) == length && same_text(text.c_str(), windowName);
}

// The top-level windows after `after` (all when null) of this process, then of the others.
HWND find_top_level(HWND after, LPCSTR className, LPCSTR windowName)
{
    const bool after_own = after && wnd_from_handle(after);
    if (!after || after_own) {
        auto& tops = wm().top_levels;
        auto it = tops.begin();
        if (after_own)
            it = std::find(tops.begin(), tops.end(), wnd_from_handle(after));
        if (it != tops.end() && after_own)
            ++it;
        else if (after_own)
            return nullptr;  // not a top-level window
        for (; it != tops.end(); ++it) {
            if (own_window_matches(*it, className, windowName))
                return (*it)->handle;
        }
    }
    // A class atom is this process's own, so only a class name can be looked for elsewhere.
    if (is_atom(className))
        return nullptr;
    desktop::Sender* sender = desktop_sender();
    if (!sender || (after && !after_own && !is_foreign(after)))
        return nullptr;
    if (!after || after_own) {
        desktop::FindRequest find;
        if (className)
            find.class_name = className;
        if (windowName)
            find.caption = windowName;
        desktop::Outcome found = sender->find(find, kForeignQueryMs);
        return found.ok() ? from_desktop(static_cast<desktop::Handle>(found.value)) : nullptr;
    }
    // After a window of another process: the listed windows that come behind it.
    bool passed = false;
    for (const desktop::WindowInfo& info : sender->list(kForeignQueryMs)) {
        if (!passed) {
            passed = from_desktop(info.handle) == after;
            continue;
        }
        if (listed_window_matches(info, className, windowName))
            return from_desktop(info.handle);
    }
    return nullptr;
}

}  // namespace

HWND FindWindowA(LPCSTR className, LPCSTR windowName)
{
    return find_top_level(nullptr, className, windowName);
}

HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName)
{
    if (!parent || parent == desktop_handle())
        return find_top_level(childAfter, className, windowName);
    // The children of a window of this process, in z-order, after childAfter, which must be one
    // of them.
    Wnd* p = checked_wnd(parent);
    if (!p)
        return nullptr;
    auto it = p->children.begin();
    if (childAfter) {
        Wnd* after = wnd_from_handle(childAfter);
        it = std::find(p->children.begin(), p->children.end(), after);
        if (!after || it == p->children.end())
            return nullptr;
        ++it;
    }
    for (; it != p->children.end(); ++it) {
        if (own_window_matches(*it, className, windowName))
            return (*it)->handle;
    }
    return nullptr;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam)
{
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The callback may create or destroy windows: it is given what was there when it began.
    std::vector<HWND> windows;
    for (Wnd* w : wm().top_levels)
        windows.push_back(w->handle);
    if (desktop::Sender* sender = desktop_sender()) {
        for (const desktop::WindowInfo& info : sender->list(kForeignQueryMs))
            windows.push_back(from_desktop(info.handle));
    }
    for (HWND hwnd : windows) {
        if (!proc(hwnd, lParam))
            return FALSE;
    }
    return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId)
{
    if (processId)
        *processId = 0;
    if (Wnd* w = wnd_from_handle(hwnd)) {
        if (processId)
            *processId = static_cast<DWORD>(::getpid());
        return w->thread;
    }
    desktop::Sender* sender = is_foreign(hwnd) ? desktop_sender() : nullptr;
    if (!sender) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    desktop::Outcome alive = sender->is_window(to_desktop(hwnd), kForeignQueryMs);
    if (!alive.ok()) {
        set_error_for(alive.status);
        return 0;
    }
    if (processId)
        *processId = static_cast<DWORD>(alive.value);
    return alive.thread;
}

HWND GetDlgItem(HWND dialog, int id)
{
    if (!wnd_from_handle(dialog) && is_foreign(dialog)) {
        desktop::Sender* sender = desktop_sender();
        desktop::Outcome child;
        child.status = desktop::Status::no_desktop;
        if (sender)
            child = sender->child(to_desktop(dialog), id, kForeignQueryMs);
        if (!child.ok()) {
            set_error_for(child.status);
            return nullptr;
        }
        return from_desktop(static_cast<desktop::Handle>(child.value));
    }
    Wnd* w = checked_wnd(dialog);
    if (!w)
        return nullptr;
    for (Wnd* c : w->children) {
        // Templates carry 16-bit IDs, so -1 and 0xFFFF name the same control.
        if (static_cast<int>(c->id) == id || (c->id >= 0 && c->id <= 0xFFFF && static_cast<short>(c->id) == id))
            return c->handle;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd)
{
    Wnd* w = checked_wnd(hwnd);
    if (!w || !w->parent)
        return 0;
    return static_cast<int>(w->id);
}
