#include "win32/windows.h"

// No help engine exists on this platform: every request fails and nothing changes, so the
// caller reports that help could not be started.
BOOL WinHelpA(HWND, LPCSTR, UINT, ULONG_PTR)
{
    return FALSE;
}
