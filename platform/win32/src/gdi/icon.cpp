// Icons drawn into a DC.
#include "gdi/dc.h"

using namespace win32;
using namespace win32::gdi;

BOOL DrawIcon(HDC handle, int x, int y, HICON icon)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc || !icon)
        return FALSE;
    // Icon pixels come from the resource layer; without them there is nothing to draw.
    return FALSE;
}
