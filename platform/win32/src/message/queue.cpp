#include <chrono>

#include "message/input.h"
#include "message/paint.h"
#include "message/queue.h"
#include "message/timers.h"
#include "system/backend.h"
#include "window/desktop_link.h"
#include "window/lifecycle.h"
#include "window/window_manager.h"

namespace win32 {
namespace {

using Entry = MessageQueue::Entry;

MessageQueue& queue()
{
    return *process_state().queue;
}

HWND const kThreadOnly = reinterpret_cast<HWND>(-1);

bool passes_window_filter(HWND filter, HWND hwnd)
{
    if (!filter)
        return true;
    if (filter == kThreadOnly)
        return hwnd == nullptr;
    if (hwnd == filter)
        return true;
    Wnd* f = wnd_from_handle(filter);
    Wnd* w = wnd_from_handle(hwnd);
    return f && w && is_descendant(f, w);
}

bool in_range(UINT msg, UINT min, UINT max)
{
    return (min == 0 && max == 0) || (msg >= min && msg <= max);
}

Entry make_entry(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Entry e;
    e.msg = {hwnd, msg, wParam, lParam, tick_count(), queue().cursor};
    return e;
}

// The first entry of the kind asked for (posted, or input) that passes the filters.
bool take_entry(MSG& out, HWND filter, UINT min, UINT max, bool remove, bool input)
{
    MessageQueue& q = queue();
    for (auto it = q.entries.begin(); it != q.entries.end();) {
        if (it->msg.hwnd && !wnd_from_handle(it->msg.hwnd)) {
            it = q.entries.erase(it);  // its window is gone
            continue;
        }
        if (it->input != input || !passes_window_filter(filter, it->msg.hwnd) || !in_range(it->msg.message, min, max)) {
            ++it;
            continue;
        }
        out = it->msg;
        if (remove) {
            if (it->input)
                q.current = it->keys;
            q.entries.erase(it);
        }
        return true;
    }
    return false;
}

// Posted messages first, then input, then WM_QUIT, WM_PAINT and WM_TIMER.
bool take(MSG& out, HWND filter, UINT min, UINT max, bool remove)
{
    MessageQueue& q = queue();
    if (take_entry(out, filter, min, max, remove, false) || take_entry(out, filter, min, max, remove, true))
        return true;
    if (q.quit_pending) {
        out = {nullptr, WM_QUIT, static_cast<WPARAM>(q.quit_code), 0, tick_count(), q.cursor};
        if (remove)
            q.quit_pending = false;
        return true;
    }
    if (filter != kThreadOnly && in_range(WM_PAINT, min, max)) {
        Wnd* root = filter ? wnd_from_handle(filter) : nullptr;
        if (!filter || root) {
            if (Wnd* w = find_window_to_paint(root)) {
                out = {w->handle, WM_PAINT, 0, 0, tick_count(), q.cursor};
                if (remove)
                    w->internal_paint = false;
                return true;
            }
        }
    }
    if (in_range(WM_TIMER, min, max) && take_due_timer(filter, out, remove)) {
        out.pt = q.cursor;
        return true;
    }
    return false;
}

// Nothing to take: let the idle hook work, present what was drawn, then sleep until input
// or the next timer that the caller's filters would take.
void idle_then_wait(HWND filter, UINT min, UINT max)
{
    if (IdleHook hook = queue().idle_hook) {
        if (hook())
            return;
    }
    present_drawn_surfaces();
    // A request from another process wakes this wait; the loop then handles it.
    DesktopWait waiting;
    backend().wait(in_range(WM_TIMER, min, max) ? ms_until_next_timer(filter) : -1);
}

const bool kForgetsDestroyedWindows = (register_window_cleanup(&remove_queued_for), true);

bool bad_filter(HWND hwnd)
{
    if (hwnd && hwnd != kThreadOnly && !wnd_from_handle(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return true;
    }
    return false;
}

}  // namespace

DWORD tick_count()
{
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    // Start away from zero so that 0 never looks like "no time".
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now() - start).count() + 1000);
}

void post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    queue().entries.push_back(make_entry(hwnd, msg, wParam, lParam));
}

void post_front(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    queue().entries.push_front(make_entry(hwnd, msg, wParam, lParam));
}

void post_input(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, const KeyboardState& keys)
{
    Entry e = make_entry(hwnd, msg, wParam, lParam);
    e.input = true;
    e.keys = keys;
    auto& entries = queue().entries;
    // Mouse moves coalesce: only the latest position of a run of moves matters.
    if (msg == WM_MOUSEMOVE && !entries.empty() && entries.back().input && entries.back().msg.message == WM_MOUSEMOVE &&
        entries.back().msg.hwnd == hwnd) {
        entries.back() = e;
        return;
    }
    entries.push_back(e);
}

bool input_waiting()
{
    for (const Entry& e : queue().entries) {
        if (e.input && (!e.msg.hwnd || wnd_from_handle(e.msg.hwnd)))
            return true;
    }
    return false;
}

bool mouse_move_queued_last()
{
    const auto& entries = queue().entries;
    return !entries.empty() && entries.back().input && entries.back().msg.message == WM_MOUSEMOVE;
}

void remove_queued_for(HWND hwnd)
{
    auto& entries = queue().entries;
    std::erase_if(entries, [&](const Entry& e) { return e.msg.hwnd == hwnd; });
}

KeyboardState& current_key_state()
{
    return queue().current;
}

KeyboardState& async_key_state()
{
    return queue().latest;
}

POINT& cursor_position()
{
    return queue().cursor;
}

void set_idle_hook(IdleHook hook)
{
    queue().idle_hook = std::move(hook);
}

}  // namespace win32

using namespace win32;

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hwnd && hwnd != HWND_BROADCAST && !wnd_from_handle(hwnd) && is_foreign(hwnd)) {
        desktop::Sender* sender = desktop_sender();
        if (!sender) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        desktop::Outcome outcome = sender->post(to_desktop(hwnd), msg, wParam, lParam);
        if (outcome.status == desktop::Status::refused)
            SetLastError(ERROR_MESSAGE_SYNC_ONLY);  // its parameters would be addresses over there
        else
            set_error_for(outcome.status);
        return outcome.ok();
    }
    if (hwnd == HWND_BROADCAST) {
        for (Wnd* w : wm().top_levels)
            post(w->handle, msg, wParam, lParam);
        // And to the top-level windows of the other processes of the desktop, each of which
        // takes the post for its own; one that is gone is passed over.
        if (desktop::Sender* sender = desktop_sender())
            sender->broadcast_post(msg, wParam, lParam);
        return TRUE;
    }
    if (hwnd && !checked_wnd(hwnd))
        return FALSE;
    post(hwnd, msg, wParam, lParam);
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    queue().quit_pending = true;
    queue().quit_code = exitCode;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (!msg || bad_filter(hwnd))
        return -1;
    for (;;) {
        collect_graveyard();
        dispatch_desktop_requests();
        pump_display_events();
        if (take(*msg, hwnd, filterMin, filterMax, true)) {
            queue().last_time = msg->time;
            return msg->message != WM_QUIT;
        }
        // A filtered loop that passes over queued input must still see the input behind it.
        if (flush_held_input() > 0)
            continue;
        idle_then_wait(hwnd, filterMin, filterMax);
        if (bad_filter(hwnd))
            return -1;  // the window we waited for went away
    }
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!msg || bad_filter(hwnd))
        return FALSE;
    collect_graveyard();
    dispatch_desktop_requests();
    pump_display_events();
    bool remove = (removeFlags & PM_REMOVE) != 0;
    if (!take(*msg, hwnd, filterMin, filterMax, remove))
        return FALSE;
    if (remove)
        queue().last_time = msg->time;
    return TRUE;
}

BOOL WaitMessage()
{
    for (;;) {
        dispatch_desktop_requests();
        pump_display_events();
        MSG msg;
        if (take(msg, nullptr, 0, 0, false))
            return TRUE;
        idle_then_wait(nullptr, 0, 0);
    }
}

DWORD GetMessageTime()
{
    return queue().last_time;
}

DWORD GetTickCount()
{
    return tick_count();
}
