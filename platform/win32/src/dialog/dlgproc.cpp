// DefDlgProc: the dialog class's window procedure and the defaults behind dialog procedures.
#include "dialog/dialog_state.h"
#include "dialog/placement.h"

namespace win32::dlg {

namespace {

bool is_child_of(HWND dialog, HWND hwnd)
{
    return hwnd && IsChild(dialog, hwnd);
}

void save_focus(HWND dialog)
{
    HWND focus = GetFocus();
    if (auto* st = dialog_state_if_any(dialog); st && is_child_of(dialog, focus))
        st->saved_focus = focus;
}

bool still_usable(HWND dialog, HWND control)
{
    return is_child_of(dialog, control) && usable_control(control);
}

// Activation gives back the control that had the focus when the dialog was left, as it was
// (its selection too); one disabled or destroyed meanwhile gets nothing.
void restore_saved_focus(HWND dialog)
{
    auto* st = dialog_state_if_any(dialog);
    if (st && still_usable(dialog, st->saved_focus))
        SetFocus(st->saved_focus);
}

// The focus given to the dialog itself goes on to the saved control or else to the first tab
// stop, as the dialog manager moves it (an edit field is selected whole).
void pass_focus_on(HWND dialog)
{
    auto* st = dialog_state_if_any(dialog);
    HWND target = st ? st->saved_focus : nullptr;
    if (!still_usable(dialog, target))
        target = next_tab_target(dialog, nullptr, false);
    if (target)
        focus_control(dialog, target);
}

bool is_push_button(HWND hwnd)
{
    LRESULT code = SendMessageA(hwnd, WM_GETDLGCODE, 0, 0);
    return code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
}

void set_default_id(HWND dialog, WORD id)
{
    auto* st = dialog_state(dialog);
    if (!st)
        return;
    if (HWND old = GetDlgItem(dialog, st->def_id); old && is_push_button(old))
        SendMessageA(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    st->def_id = id;
    if (HWND now = GetDlgItem(dialog, id); now && is_push_button(now))
        SendMessageA(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

void next_control(HWND dialog, WPARAM wParam, LPARAM lParam)
{
    HWND focus = GetFocus();
    if (!is_child_of(dialog, focus))
        focus = nullptr;
    HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam) : next_tab_target(dialog, focus, wParam != 0);
    if (!is_child_of(dialog, target))
        return;
    default_look_follows(dialog, target);
    focus_control(dialog, target);
}

LRESULT control_colour(HDC dc, int background)
{
    SetBkColor(dc, GetSysColor(background));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(background));
}

LRESULT default_processing(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_ERASEBKGND: {
        auto dc = reinterpret_cast<HDC>(wParam);
        auto brush =
            reinterpret_cast<HBRUSH>(SendMessageA(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog)));
        if (!brush)
            brush = GetSysColorBrush(COLOR_BTNFACE);
        RECT rc{};
        GetClientRect(dialog, &rc);
        FillRect(dc, &rc, brush);
        return 1;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
        return control_colour(reinterpret_cast<HDC>(wParam), COLOR_BTNFACE);
    case WM_CTLCOLOREDIT:
        return control_colour(reinterpret_cast<HDC>(wParam), COLOR_WINDOW);
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE)
            save_focus(dialog);
        else
            restore_saved_focus(dialog);
        return 0;
    case WM_SETFOCUS:
        pass_focus_on(dialog);
        return 0;
    case WM_SHOWWINDOW:
        if (!wParam)
            save_focus(dialog);
        return DefWindowProcA(dialog, msg, wParam, lParam);
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        if (cancel && !IsWindowEnabled(cancel)) {
            MessageBeep(0);
            return 0;
        }
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            SendMessageA(dialog, WM_CLOSE, 0, 0);
            return 0;
        }
        return DefWindowProcA(dialog, msg, wParam, lParam);
    case WM_NEXTDLGCTL:
        next_control(dialog, wParam, lParam);
        return 0;
    case DM_GETDEFID: {
        auto* st = dialog_state(dialog);
        if (!st || st->ended)
            return 0;
        return MAKELONG(st->def_id, DC_HASDEFID);
    }
    case DM_SETDEFID:
        set_default_id(dialog, static_cast<WORD>(wParam));
        return TRUE;
    case DM_REPOSITION: {
        RECT r{};
        GetWindowRect(dialog, &r);
        POINT p = keep_inside(work_area(), POINT{r.left, r.top}, r.right - r.left, r.bottom - r.top);
        SetWindowPos(dialog, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_GETDLGCODE:
        return 0;
    case WM_GETFONT: {
        auto* st = dialog_state_if_any(dialog);
        return st ? reinterpret_cast<LRESULT>(st->font) : 0;
    }
    case WM_SETFONT:
    case WM_INITDIALOG:
    case WM_COMMAND:
        return 0;
    default:
        return DefWindowProcA(dialog, msg, wParam, lParam);
    }
}

// Messages whose result is the dialog procedure's own return value, not DWLP_MSGRESULT.
bool returns_directly(UINT msg)
{
    switch (msg) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG:
        return true;
    default:
        return false;
    }
}

}  // namespace

}  // namespace win32::dlg

LRESULT DefDlgProcA(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    using namespace win32::dlg;
    if (!win32::wnd_from_handle(dialog))
        return 0;
    set_dwl(dialog, DWLP_MSGRESULT, 0);
    auto proc = reinterpret_cast<DLGPROC>(get_dwl(dialog, DWLP_DLGPROC));
    INT_PTR handled = proc ? proc(dialog, msg, wParam, lParam) : 0;
    if (!win32::wnd_from_handle(dialog))
        return handled;
    if (handled)
        return returns_directly(msg) ? handled : get_dwl(dialog, DWLP_MSGRESULT);
    return default_processing(dialog, msg, wParam, lParam);
}
