#include <algorithm>
#include <vector>

#include "message/queue.h"
#include "message/timers.h"
#include "window/lifecycle.h"
#include "window/window_manager.h"

namespace win32 {
namespace {

constexpr UINT kMinimumPeriod = 10;          // USER_TIMER_MINIMUM
constexpr UINT kMaximumPeriod = 0x7FFFFFFF;  // USER_TIMER_MAXIMUM

using Timer = TimerTable::Timer;

TimerTable& timers()
{
    return *process_state().timers;
}

// Tick counts wrap; compare by signed distance.
long until(DWORD due, DWORD now)
{
    return static_cast<long>(static_cast<std::int32_t>(due - now));
}

bool passes(HWND filter, HWND hwnd)
{
    if (!filter)
        return true;
    if (filter == reinterpret_cast<HWND>(-1))
        return hwnd == nullptr;
    Wnd* f = wnd_from_handle(filter);
    Wnd* w = wnd_from_handle(hwnd);
    return f && w && is_descendant(f, w);
}

const bool kForgetsDestroyedWindows = (register_window_cleanup(&kill_timers_for), true);

}  // namespace

bool take_due_timer(HWND filter, MSG& out, bool remove)
{
    DWORD now = tick_count();
    Timer* best = nullptr;
    for (Timer& t : timers().list) {
        if (until(t.due, now) > 0 || !passes(filter, t.hwnd))
            continue;
        if (!best || until(t.due, best->due) < 0)
            best = &t;
    }
    if (!best)
        return false;
    out = {best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), now, {0, 0}};
    if (remove)
        best->due = now + best->period;
    return true;
}

int ms_until_next_timer(HWND filter)
{
    DWORD now = tick_count();
    long best = -1;
    for (const Timer& t : timers().list) {
        if (!passes(filter, t.hwnd))
            continue;
        long left = std::max(0L, until(t.due, now));
        if (best < 0 || left < best)
            best = left;
    }
    return static_cast<int>(best);
}

bool timer_has_proc(HWND hwnd, UINT_PTR id, TIMERPROC proc)
{
    for (const Timer& t : timers().list) {
        if (t.hwnd == hwnd && t.id == id && t.proc == proc)
            return true;
    }
    return false;
}

void kill_timers_for(HWND hwnd)
{
    std::erase_if(timers().list, [&](const Timer& t) { return t.hwnd == hwnd; });
}

}  // namespace win32

using namespace win32;

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    if (hwnd && !checked_wnd(hwnd))
        return 0;
    UINT period = std::clamp(elapseMs, kMinimumPeriod, kMaximumPeriod);
    auto& list = timers().list;
    auto existing = std::find_if(list.begin(), list.end(),
                                 [&](const Timer& t) { return t.hwnd == hwnd && t.id == id && (hwnd || id != 0); });
    if (existing == list.end()) {
        if (!hwnd) {
            // A timer without a window gets an ID of its own unless it names one it already has.
            auto& next = timers().next_thread_id;
            auto taken = [&](UINT_PTR candidate) {
                return std::any_of(list.begin(), list.end(),
                                   [&](const Timer& t) { return !t.hwnd && t.id == candidate; });
            };
            while (next == 0 || taken(next))
                ++next;
            id = next++;
        }
        list.push_back({hwnd, id, period, 0, proc});
        existing = list.end() - 1;
    }
    existing->period = period;
    existing->proc = proc;
    existing->due = tick_count() + period;
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    auto& list = timers().list;
    auto it = std::find_if(list.begin(), list.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == list.end())
        return FALSE;
    list.erase(it);
    return TRUE;
}
