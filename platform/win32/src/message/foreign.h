// Messages that come from another process of the desktop. Whatever they carry is plain integers:
// pointers of the sender mean nothing here. While a window procedure handles one, InSendMessage
// is TRUE, so that the receiver can tell it from a send of its own thread.
#pragma once

#include "win32/windows.h"

namespace win32 {

LRESULT deliver_from_other_process(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Set around every delivery: whether the procedure now running got its message from elsewhere.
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

}  // namespace win32
