// The window manager's own state: every live window by handle, the top-level z-order, and who
// holds the focus, the activation and the mouse capture.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "process_state.h"
#include "window/handles.h"
#include "window/wnd.h"

namespace win32 {

struct WindowManager {
    HandleTable handles;           // every live window, by handle
    std::vector<Wnd*> top_levels;  // z-order: first is the top
    // Destroyed windows wait here until no window procedure is running, so that a pointer held
    // across a nested call never dangles (it only stops being alive).
    std::vector<std::unique_ptr<Wnd>> graveyard;
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    int call_depth = 0;  // window procedures running right now
    // The depth of the innermost procedure that got its message from another process (0: none).
    // The procedure running now got one when that is the current depth, so that a send of this
    // process's own costs no more than the count.
    int foreign_depth = 0;
    // Minimise and restore requests made of the desktop, per surface, oldest first: the desktop
    // reports them back, and those echoes change nothing.
    std::map<display::SurfaceId, std::deque<bool>> iconic_requests;
};

inline WindowManager& wm()
{
    return *process_state().windows;
}

// wm() once the window state exists: after a window has been found, or inside a procedure.
inline WindowManager& existing_wm()
{
    return *detail::g_process_state->windows;
}

// wnd_from_handle, inline for the paths that every message takes.
inline Wnd* find_wnd(HWND hwnd)
{
    return wm().handles.find(hwnd);
}

// Like wnd_from_handle, but records ERROR_INVALID_WINDOW_HANDLE when the handle is no window.
Wnd* checked_wnd(HWND hwnd);
inline bool is_alive(const Wnd* w)
{
    return w && find_wnd(w->handle) == w;
}
// WS_VISIBLE on the window and all its ancestors.
bool is_visible(const Wnd* w);
bool is_descendant(const Wnd* ancestor, const Wnd* w);  // true also for w == ancestor
std::vector<Wnd*>& siblings_of(Wnd* w);

// Set around every call of a window procedure: counts the procedures running (destroyed windows
// wait in the graveyard until none is) and says whether the one running now got its message
// from another process. Undone on whichever window manager is current when the call ends: a
// reset inside the procedure hands the counts on to the fresh one.
class CallScope {
public:
    CallScope() { ++wm().call_depth; }
    ~CallScope() { --existing_wm().call_depth; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
};

class SenderScope {
public:
    explicit SenderScope(bool foreign)
    {
        WindowManager& manager = wm();
        saved_ = manager.foreign_depth;
        if (foreign)
            manager.foreign_depth = manager.call_depth + 1;
        ++manager.call_depth;
    }
    ~SenderScope()
    {
        WindowManager& manager = existing_wm();
        --manager.call_depth;
        manager.foreign_depth = saved_;
    }
    SenderScope(const SenderScope&) = delete;
    SenderScope& operator=(const SenderScope&) = delete;
    static bool current_is_foreign()
    {
        const WindowManager& manager = wm();
        return manager.call_depth > 0 && manager.foreign_depth == manager.call_depth;
    }

private:
    int saved_;
};

// Calls a window procedure. `foreign` marks a message from another process (InSendMessage is
// TRUE while it is handled).
inline LRESULT call_proc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool foreign = false)
{
    if (!proc)
        return 0;
    if (foreign) {
        SenderScope scope(true);
        return proc(hwnd, msg, wParam, lParam);
    }
    CallScope scope;
    return proc(hwnd, msg, wParam, lParam);
}

// Calls the window's current procedure. Returns 0 for a window that is not alive.
inline LRESULT send(Wnd* w, UINT msg, WPARAM wParam, LPARAM lParam, bool foreign = false)
{
    if (!is_alive(w))
        return 0;
    return call_proc(w->proc, w->handle, msg, wParam, lParam, foreign);
}

void free_graveyard();
// Frees destroyed windows once no window procedure is running.
inline void collect_graveyard()
{
    WindowManager& manager = wm();
    if (manager.call_depth == 0 && !manager.graveyard.empty())
        free_graveyard();
}

HWND desktop_handle();
inline HWND handle_of(const Wnd* w)
{
    return w ? w->handle : nullptr;
}

}  // namespace win32
