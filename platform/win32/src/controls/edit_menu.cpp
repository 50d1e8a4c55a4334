// The edit control's context menu: the platform's own items, each enabled only where it can act.
#include "controls/edit_state.h"
#include "system/text_input.h"

namespace win32::ctl::edit {

namespace {

// The commands are the messages the items send the control.
constexpr UINT kSelectAll = EM_SETSEL;

UINT enabled_if(bool yes)
{
    return yes ? MF_ENABLED : MF_GRAYED;
}

}  // namespace

void show_context_menu(HWND hwnd, EditState* st, LPARAM where)
{
    if (GetFocus() != hwnd)
        SetFocus(hwnd);
    if (!IsWindow(hwnd))
        return;
    const DWORD style = style_of(hwnd);
    const bool writable = !(style & ES_READONLY);
    const bool secret = style & ES_PASSWORD;
    const bool selection = st->has_selection();
    const std::size_t length = text(hwnd).size();
    std::optional<std::string> clip = clipboard_text();

    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING | enabled_if(writable && st->undo.valid), WM_UNDO, "&Undo");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING | enabled_if(writable && selection && !secret), WM_CUT, "Cu&t");
    AppendMenuA(menu, MF_STRING | enabled_if(selection && !secret), WM_COPY, "&Copy");
    AppendMenuA(menu, MF_STRING | enabled_if(writable && clip && !clip->empty()), WM_PASTE, "&Paste");
    AppendMenuA(menu, MF_STRING | enabled_if(writable && selection && !secret), WM_CLEAR, "&Delete");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING | enabled_if(length > 0 && (st->sel_lo() > 0 || st->sel_hi() < length)), kSelectAll,
                "Select &All");

    POINT at{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
    if (at.x == -1 && at.y == -1) {
        // From the keyboard: at the caret, below the line it is on.
        at = caret_point(hwnd, st);
        at.y += st->line_height;
        ClientToScreen(hwnd, &at);
    }
    const UINT command = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, hwnd,
                       nullptr));
    DestroyMenu(menu);
    if (!IsWindow(hwnd))
        return;
    if (command == kSelectAll)
        SendMessageA(hwnd, EM_SETSEL, 0, -1);
    else if (command)
        SendMessageA(hwnd, command, 0, 0);
}

}  // namespace win32::ctl::edit
