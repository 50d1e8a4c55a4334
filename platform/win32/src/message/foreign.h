// Messages that come from another process of the desktop. Whatever they carry is plain integers:
// pointers of the sender mean nothing here. While a window procedure handles one, InSendMessage
// is TRUE, so that the receiver can tell it from a send of its own thread.
#pragma once

#include "win32/windows.h"
#include "window/window_manager.h"  // SenderScope, which every window procedure call sets

namespace win32 {

LRESULT deliver_from_other_process(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace win32
