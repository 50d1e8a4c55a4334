#include "dialog/placement.h"

#include <algorithm>

namespace win32::dlg {

RECT work_area()
{
    RECT area{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

POINT keep_inside(const RECT& area, POINT p, int w, int h)
{
    p.x = std::max(area.left, std::min(p.x, area.right - w));
    p.y = std::max(area.top, std::min(p.y, area.bottom - h));
    return p;
}

}  // namespace win32::dlg
