// What the dialog manager keeps for each dialog window (Wnd::dialog).
#pragma once

#include <string>
#include <vector>

#include "window/wnd.h"

namespace win32::dlg {

struct ModalRun;

struct DialogState : Wnd::Extension {
    ~DialogState() override;

    HFONT font = nullptr;  // the template's font, or null for the system font
    bool owns_font = false;
    int base_x = 8;  // dialog base units in pixels
    int base_y = 16;
    WORD def_id = IDOK;  // DM_GETDEFID
    HWND saved_focus = nullptr;
    bool ended = false;
    INT_PTR result = 0;
    HWND disabled_owner = nullptr;  // re-enabled when the dialog ends
    ModalRun* modal = nullptr;
};

// The dialog's state; created on first use for any window of a dialog class.
DialogState* dialog_state(HWND dialog);
DialogState* dialog_state_if_any(HWND dialog);

// DWLP_* values live in the window's extra bytes, as the API defines them.
LONG_PTR get_dwl(HWND dialog, int offset);
void set_dwl(HWND dialog, int offset, LONG_PTR value);

// Moves the focus to `control` as the dialog manager does: an edit field gets its whole text
// selected.
void focus_control(HWND dialog, HWND control);

// The default-button look follows the focus moving to `to`: a push button that takes the focus
// looks default and no other does; any other control gives the look back to the button of the
// dialog's default ID. Only for windows of the dialog manager.
void default_look_follows(HWND dialog, HWND to);

// The control offered to WM_INITDIALOG for the focus: the first tab stop, else the first
// control of any kind.
HWND initial_focus_candidate(HWND dialog);
// After WM_INITDIALOG: TRUE gives the focus to `offered`, FALSE leaves it where the procedure
// put it. A dialog made from a hidden DS_CONTROL child template takes none.
void take_initial_focus(HWND dialog, HWND offered, bool wanted, DWORD template_style);

// The control Tab moves to from `from` (null: from the start or the end): the next tab stop
// that is not a label or a group box; null when there is none.
HWND next_tab_target(HWND dialog, HWND from, bool previous);

// IsDialogMessage; `filter` offers the message to the WH_MSGFILTER hooks first, as
// MSGF_DIALOGBOX (a modal loop that has offered it under its own code already passes false).
BOOL dialog_message(HWND dialog, MSG* msg, bool filter);

// Runs the modal loop until EndDialog or until the dialog is destroyed; returns the result
// (0, with ERROR_INVALID_WINDOW_HANDLE, when the window went away without EndDialog). The
// dialog is destroyed on return.
INT_PTR run_modal_loop(HWND dialog, int filter_code);

// Creates a dialog from a parsed template (shared by every Create/DialogBox entry point).
struct DialogTemplate;
HWND create_dialog(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param);

// Base units of a font at the display's DPI; the system font's when `font` is null.
void measure_base_units(HFONT font, int& x, int& y);
HFONT create_template_font(WORD point_size, WORD weight, BYTE italic, BYTE charset, const std::string& face);

}  // namespace win32::dlg

namespace win32::dlg {

// a*b/c rounded to the nearest integer, halves away from zero (as MulDiv does); -1 for c == 0.
inline int mul_div(int a, int b, int c)
{
    if (c == 0)
        return -1;
    long long n = static_cast<long long>(a) * b;
    long long half = (c < 0 ? -static_cast<long long>(c) : c) / 2;
    bool negative = (n < 0) != (c < 0);
    long long an = n < 0 ? -n : n;
    long long ac = c < 0 ? -static_cast<long long>(c) : c;
    long long q = (an + half) / ac;
    return static_cast<int>(negative ? -q : q);
}

// The direct children of a window, top of the z-order (= creation order) first.
std::vector<HWND> child_handles(HWND parent);
bool has_style(HWND hwnd, DWORD bits);
// Visible and enabled by its own style bits: a dialog's controls count as visible before the
// dialog itself is shown.
bool usable_control(HWND hwnd);

}  // namespace win32::dlg
