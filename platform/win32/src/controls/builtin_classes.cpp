#include "controls/builtin_classes.h"

#include "controls/control_util.h"
#include "menu/menu.h"

namespace win32 {

void register_builtin_classes()
{
    struct Predefined {
        const char* name;
        WNDPROC proc;
        UINT style;
        int wnd_extra;
        LPCSTR cursor;
    };
    const Predefined classes[] = {
        {"Button", ctl::button_proc, CS_DBLCLKS | CS_PARENTDC, 0, IDC_ARROW},
        {"Edit", ctl::edit_proc, CS_DBLCLKS | CS_PARENTDC, 0, IDC_IBEAM},
        {"Static", ctl::static_proc, CS_PARENTDC, 0, IDC_ARROW},
        // "#32770" names the integer atom 0x8002 (WC_DIALOG).
        {"#32770", DefDlgProcA, CS_SAVEBITS | CS_DBLCLKS, DLGWINDOWEXTRA, IDC_ARROW},
    };
    for (const Predefined& p : classes) {
        WNDCLASSA wc{};
        wc.style = p.style | CS_GLOBALCLASS;
        wc.lpfnWndProc = p.proc;
        wc.cbWndExtra = p.wnd_extra;
        wc.hCursor = LoadCursorA(nullptr, p.cursor);
        wc.lpszClassName = p.name;
        RegisterClassA(&wc);
    }
    menu::register_menu_class();
}

}  // namespace win32
