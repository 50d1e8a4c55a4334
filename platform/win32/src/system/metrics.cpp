#include "system/backend.h"

namespace {

int scaled(int value_at_96)
{
    int dpi = win32::backend().dpi();
    return (value_at_96 * dpi + 48) / 96;
}

}  // namespace

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
        return win32::backend().screen().width;
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
        return win32::backend().screen().height;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return scaled(32);
    case SM_CXSMICON:
    case SM_CYSMICON:
        return scaled(16);
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return scaled(17);
    // The desktop draws captions and frames, so a window has none of its own.
    case SM_CYCAPTION:
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 0;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    // The largest a top-level window can be: the screen and a frame's width around it.
    case SM_CXMAXTRACK:
        return win32::backend().screen().width + scaled(12);
    case SM_CYMAXTRACK:
        return win32::backend().screen().height + scaled(12);
    case SM_CMONITORS:
        return 1;
    default:
        return 0;
    }
}

UINT GetDpiForSystem()
{
    return static_cast<UINT>(win32::backend().dpi());
}

BOOL SystemParametersInfoA(UINT action, UINT, LPVOID value, UINT)
{
    if (action == SPI_GETWORKAREA && value) {
        display::Rect work = win32::backend().work_area();
        *static_cast<RECT*>(value) = {work.x, work.y, work.x + work.width, work.y + work.height};
        return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

BOOL MessageBeep(UINT)
{
    // Every kind of beep is the desktop's one bell; without a bell nothing sounds.
    return win32::backend().beep() ? TRUE : FALSE;
}
