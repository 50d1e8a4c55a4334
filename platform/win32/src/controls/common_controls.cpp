// The common-controls entry points. Every class this platform has is predefined, so there is
// nothing to register.
#include "win32/commctrl.h"

void InitCommonControls()
{
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init)
{
    return init && init->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}
