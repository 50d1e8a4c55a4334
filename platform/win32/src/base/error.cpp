// The calling thread's last error and the process's error mode.
#include <atomic>

#include "win32/windows.h"

namespace {
thread_local DWORD t_last_error = ERROR_SUCCESS;
std::atomic<UINT> g_error_mode{0};
}  // namespace

DWORD GetLastError()
{
    return t_last_error;
}

void SetLastError(DWORD error)
{
    t_last_error = error;
}

// Nothing here shows error boxes, so the mode is only kept for whoever asks.
UINT SetErrorMode(UINT mode)
{
    return g_error_mode.exchange(mode);
}
