// The windows of this process as the other programs of the desktop reach them, and theirs as
// this process reaches them. A handle whose upper half names another desktop process is that
// process's window: the calls that work across processes go through the desktop's sender.
#pragma once

#include <cstdint>

#include "desktop/frame.h"
#include "desktop/sender.h"
#include "window/wnd.h"

namespace win32 {

// How long a call that only asks about another process's window (IsWindow, FindWindow,
// GetDlgItem, EnumWindows, GetWindowText) waits for that process to answer.
constexpr int kForeignQueryMs = 5000;

// Whether the handle belongs to another process of the desktop (or to a desktop process at all,
// when this one is not on a desktop): it is not one of ours, and its upper half is not ours.
bool is_foreign(HWND hwnd);
inline desktop::Handle to_desktop(HWND hwnd)
{
    return static_cast<desktop::Handle>(reinterpret_cast<UINT_PTR>(hwnd));
}
inline HWND from_desktop(desktop::Handle handle)
{
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(handle));
}

// The sender of the calling thread; null when this process is not on a desktop. On the thread
// that answers the desktop, its waits handle the requests that come meanwhile.
desktop::Sender* desktop_sender();
// Records the last error that stands for a failed outcome.
void set_error_for(desktop::Status status);

// Called for each new top-level window: from the first on, the process answers the desktop.
void answer_desktop_requests();
// The thread that answers the desktop, inside every message wait: handles what waits, and
// says that the thread is looking for messages (so it does not count as hung).
void dispatch_desktop_requests();

// Around a sleep in the display's wait: the thread is waiting, not hung, and a request that
// comes wakes the display.
class DesktopWait {
public:
    DesktopWait();
    ~DesktopWait();
    DesktopWait(const DesktopWait&) = delete;
    DesktopWait& operator=(const DesktopWait&) = delete;

private:
    bool set_;
};

}  // namespace win32
