// Icons drawn into a DC at the system's large-icon size: where the mask is clear (alpha 0) the
// DC's pixels stay as they were.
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
    // An icon loaded from a group draws that group's own image of the size where it has one.
    IconImage shown = cx == cy ? icon_image_at(icon, cx) : res::scale_icon(*image, cx, cy);
    if (shown.argb.size() != static_cast<std::size_t>(shown.width) * shown.height)
        return FALSE;
    POINT at = to_device(*dc, x, y);
    Painter p(*dc);
    if (p.ok())
        p.canvas().draw_argb(at.x, at.y, shown.width, shown.height, shown.argb.data());
    return TRUE;
}
