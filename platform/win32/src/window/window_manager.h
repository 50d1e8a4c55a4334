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
    int call_depth = 0;         // window procedures running right now
    bool foreign_call = false;  // the procedure running now got its message from another process
    // Minimise and restore requests made of the desktop, per surface, oldest first: the desktop
    // reports them back, and those echoes change nothing.
    std::map<display::SurfaceId, std::deque<bool>> iconic_requests;
};

inline WindowManager& wm()
{
    return *process_state().windows;
}

// wnd_from_handle, inline for the paths that every message takes.
inline Wnd* find_wnd(HWND hwnd)
{
    return wm().handles.find(hwnd);
}

// Like wnd_from_handle, but records ERROR_INVALID_WINDOW_HANDLE when the handle is no window.
Wnd* checked_wnd(HWND hwnd);
bool is_alive(const Wnd* w);
// WS_VISIBLE on the window and all its ancestors.
bool is_visible(const Wnd* w);
bool is_descendant(const Wnd* ancestor, const Wnd* w);  // true also for w == ancestor
std::vector<Wnd*>& siblings_of(Wnd* w);

// Set around every call of a window procedure: whether the procedure now running got its
// message from another process.
class SenderScope {
public:
    explicit SenderScope(bool foreign);
    ~SenderScope();
    SenderScope(const SenderScope&) = delete;
    SenderScope& operator=(const SenderScope&) = delete;
    static bool current_is_foreign();

private:
    bool saved_;
};

// Calls the window's current procedure. Returns 0 for a window that is not alive. `foreign`
// marks a message from another process (InSendMessage is TRUE while it is handled).
LRESULT send(Wnd* w, UINT msg, WPARAM wParam, LPARAM lParam, bool foreign = false);
LRESULT call_proc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool foreign = false);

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
