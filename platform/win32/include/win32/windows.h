// The whole windowing layer, as framework and program code see it.
#pragma once

#include "win32/commctrl.h"
#include "win32/types.h"
#include "win32/winbase.h"
#include "win32/wingdi.h"
#include "win32/winuser.h"
