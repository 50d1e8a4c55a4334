// The module handles: the executable, and where the framework's resources come from (the
// executable unless a resource library was chosen). Below every framework class, so that
// CString::LoadString can ask for them.
#pragma once

#include "win32/windows.h"

HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE resources);
