// Timers: WM_TIMER is made when a timer is due and nothing else is waiting.
#pragma once

#include <vector>

#include "window/wnd.h"

namespace win32 {

struct TimerTable {
    struct Timer {
        HWND hwnd = nullptr;
        UINT_PTR id = 0;
        UINT period = 0;
        DWORD due = 0;
        TIMERPROC proc = nullptr;
    };
    std::vector<Timer> list;
    UINT_PTR next_thread_id = 1;
};

// Takes the earliest due timer whose window passes the filter (null: any window; (HWND)-1:
// timers without a window only; else that window and its descendants).
bool take_due_timer(HWND filter, MSG& out, bool remove);
// Milliseconds until the next timer that passes the filter (as for take_due_timer) is due: 0 if
// one is due, -1 when there is none.
int ms_until_next_timer(HWND filter);
bool timer_has_proc(HWND hwnd, UINT_PTR id, TIMERPROC proc);
void kill_timers_for(HWND hwnd);

}  // namespace win32
