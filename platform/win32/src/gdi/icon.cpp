// Icons drawn into a DC, at the system's large-icon size, blended by their alpha.
#include "resource/icon.h"
#include "gdi/dc.h"

using namespace win32;
using namespace win32::gdi;

BOOL DrawIcon(HDC handle, int x, int y, HICON icon)
{
    Dc* dc = dc_from_handle(handle);
    const IconImage* image = icon_image(icon);
    if (!dc || !image || image->width <= 0 || image->height <= 0)
        return FALSE;
    int cx = GetSystemMetrics(SM_CXICON);
    int cy = GetSystemMetrics(SM_CYICON);
    if (cx <= 0 || cy <= 0) {
        cx = image->width;
        cy = image->height;
    }
    IconImage scaled;
    const IconImage* shown = image;
    if (image->width != cx || image->height != cy) {
        scaled = res::scale_icon(*image, cx, cy);
        shown = &scaled;
    }
    if (shown->argb.size() != static_cast<std::size_t>(shown->width) * shown->height)
        return FALSE;
    POINT at = to_device(*dc, x, y);
    Painter p(*dc);
    if (p.ok())
        p.canvas().draw_argb(at.x, at.y, shown->width, shown->height, shown->argb.data());
    return TRUE;
}
