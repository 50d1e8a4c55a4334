// Common controls: only the initialisation entry points exist on this platform.
#pragma once

#include "win32/types.h"

void InitCommonControls();
struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);
