// Where dialogs and message boxes may go: inside the desktop's work area.
#pragma once

#include "win32/windows.h"

namespace win32::dlg {

RECT work_area();  // SPI_GETWORKAREA
// The position nearest to p at which a w-by-h window lies inside `area`; a window larger than
// the area keeps its top-left corner inside it.
POINT keep_inside(const RECT& area, POINT p, int w, int h);

}  // namespace win32::dlg
