#include "dialog/dialog_state.h"

#include <cstring>

namespace win32::dlg {

DialogState::~DialogState()
{
    if (owns_font && font)
        DeleteObject(font);
}

DialogState* dialog_state_if_any(HWND dialog)
{
    Wnd* w = wnd_from_handle(dialog);
    return w ? static_cast<DialogState*>(w->dialog.get()) : nullptr;
}

DialogState* dialog_state(HWND dialog)
{
    Wnd* w = wnd_from_handle(dialog);
    if (!w)
        return nullptr;
    if (!w->dialog)
        w->dialog = std::make_unique<DialogState>();
    return static_cast<DialogState*>(w->dialog.get());
}

LONG_PTR get_dwl(HWND dialog, int offset)
{
    Wnd* w = wnd_from_handle(dialog);
    LONG_PTR value = 0;
    if (w && offset >= 0 && static_cast<std::size_t>(offset) + sizeof value <= w->extra.size())
        std::memcpy(&value, w->extra.data() + offset, sizeof value);
    return value;
}

void set_dwl(HWND dialog, int offset, LONG_PTR value)
{
    Wnd* w = wnd_from_handle(dialog);
    if (!w || offset < 0)
        return;
    std::size_t end = static_cast<std::size_t>(offset) + sizeof value;
    if (w->extra.size() < end)
        w->extra.resize(end);
    std::memcpy(w->extra.data() + offset, &value, sizeof value);
}

std::vector<HWND> child_handles(HWND parent)
{
    std::vector<HWND> out;
    if (Wnd* w = wnd_from_handle(parent)) {
        out.reserve(w->children.size());
        for (Wnd* c : w->children)
            if (!c->destroying)
                out.push_back(c->handle);
    }
    return out;
}

bool has_style(HWND hwnd, DWORD bits)
{
    Wnd* w = wnd_from_handle(hwnd);
    return w && (w->style & bits) == bits;
}

bool usable_control(HWND hwnd)
{
    Wnd* w = wnd_from_handle(hwnd);
    return w && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

void focus_control(HWND dialog, HWND control)
{
    if (!control)
        return;
    LRESULT code = SendMessageA(control, WM_GETDLGCODE, 0, 0);
    if (code & DLGC_HASSETSEL)
        SendMessageA(control, EM_SETSEL, 0, -1);
    SetFocus(control);
    if (auto* st = dialog_state_if_any(dialog))
        st->saved_focus = control;
}

namespace {

LRESULT push_button_code(HWND hwnd)
{
    return SendMessageA(hwnd, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
}

}  // namespace

void default_look_follows(HWND dialog, HWND to)
{
    auto* st = dialog_state_if_any(dialog);
    if (!st || !to)
        return;
    // The buttons among the focus's siblings; those of a nested dialog keep their own look.
    HWND container = GetParent(to);
    HWND wears_it = push_button_code(to) ? to : GetDlgItem(container, st->def_id);
    if (container != dialog && !push_button_code(to))
        return;
    for (HWND c : child_handles(container)) {
        LRESULT code = push_button_code(c);
        if (!code)
            continue;
        bool looks_default = code & DLGC_DEFPUSHBUTTON;
        if (looks_default != (c == wears_it))
            SendMessageA(c, BM_SETSTYLE, c == wears_it ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

HWND initial_focus_candidate(HWND dialog)
{
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    return first ? first : GetNextDlgGroupItem(dialog, nullptr, FALSE);
}

void take_initial_focus(HWND dialog, HWND offered, bool wanted, DWORD template_style)
{
    auto* st = dialog_state_if_any(dialog);
    if (!st)
        return;
    // A page of another dialog waits, hidden, for its turn; taking the focus now would take it
    // from the page that is showing.
    const DWORD page = WS_CHILD | DS_CONTROL;
    if ((template_style & page) == page && !(template_style & WS_VISIBLE))
        return;
    if (wanted) {
        if (offered && IsChild(dialog, offered))
            focus_control(dialog, offered);
        return;
    }
    HWND focus = GetFocus();
    if (focus && IsChild(dialog, focus))
        st->saved_focus = focus;
}

}  // namespace win32::dlg
