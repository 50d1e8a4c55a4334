// The dialog keyboard interface: IsDialogMessage and the tab and group orders.
#include <string_view>

#include "dialog/dialog_state.h"

namespace win32::dlg {

namespace {

bool shift_down()
{
    return GetKeyState(VK_SHIFT) < 0;
}

LRESULT dlg_code(HWND hwnd, const MSG* msg)
{
    return SendMessageA(hwnd, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg));
}

bool is_static(HWND hwnd)
{
    return dlg_code(hwnd, nullptr) & DLGC_STATIC;
}

// The dialog manager's every move of the focus: the default-button look goes with it.
void move_focus(HWND dialog, HWND to)
{
    default_look_follows(dialog, to);
    focus_control(dialog, to);
}

void press_default(HWND dialog, HWND focus, LRESULT focus_code)
{
    if (focus && focus != dialog && (focus_code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
        if (IsWindowEnabled(focus))
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED),
                         reinterpret_cast<LPARAM>(focus));
        return;
    }
    // The button the window names as its default, else one that looks default, else IDOK.
    LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    WORD id = IDOK;
    if (HIWORD(def) == DC_HASDEFID) {
        id = LOWORD(def);
    } else {
        for (HWND c : child_handles(dialog)) {
            if (dlg_code(c, nullptr) & DLGC_DEFPUSHBUTTON) {
                id = static_cast<WORD>(GetDlgCtrlID(c));
                break;
            }
        }
    }
    HWND button = GetDlgItem(dialog, id);
    if (button && !IsWindowEnabled(button)) {
        MessageBeep(0);
        return;
    }
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void arrow(HWND dialog, HWND focus, bool previous)
{
    if (!focus || focus == dialog)
        return;
    // A control of a dialog nested in this one moves within its own group, among its siblings.
    HWND container = GetParent(focus);
    if (!container)
        return;
    // Labels and group boxes belong to groups but never take the focus. A group holds at most
    // every sibling, so the walk ends even when it cannot come back to the focus.
    HWND next = focus;
    for (std::size_t steps = child_handles(container).size(); steps > 0; --steps) {
        next = GetNextDlgGroupItem(container, next, previous);
        if (!next || next == focus || !is_static(next))
            break;
    }
    if (!next || next == focus || is_static(next))
        return;
    LRESULT code = dlg_code(next, nullptr);
    move_focus(dialog, next);
    if (code & DLGC_RADIOBUTTON)
        SendMessageA(next, BM_CLICK, 0, 0);
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The access key a control's text marks with '&' ("&&" is a plain ampersand); 0 for none.
char access_key(HWND hwnd)
{
    Wnd* w = wnd_from_handle(hwnd);
    if (!w)
        return 0;
    char cls[16] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (std::string_view(cls) == "Static" && (w->style & SS_NOPREFIX))
        return 0;
    const std::string& t = w->text;
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i] != '&')
            continue;
        if (t[i + 1] != '&')
            return lower(t[i + 1]);
        ++i;
    }
    return 0;
}

// Acts on the control whose access key is `key`, searching after the focus in tab order. A
// label or group box passes the focus to the control after it; a button is clicked.
bool access_key_pressed(HWND dialog, HWND focus, char key)
{
    key = lower(key);
    std::vector<HWND> kids = child_handles(dialog);
    const int n = static_cast<int>(kids.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (kids[i] == focus)
            at = i;
    for (int k = 1; k <= n; ++k) {
        HWND c = kids[((at + k) % n + n) % n];
        if (!usable_control(c) || access_key(c) != key)
            continue;
        LRESULT code = dlg_code(c, nullptr);
        if (code & DLGC_STATIC) {
            HWND next = next_tab_target(dialog, c, false);
            if (next && next != c)
                move_focus(dialog, next);
            return true;
        }
        if (code & DLGC_BUTTON) {
            if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(c), BN_CLICKED), reinterpret_cast<LPARAM>(c));
            } else {
                move_focus(dialog, c);
                SendMessageA(c, BM_CLICK, 0, 0);
            }
            return true;
        }
        move_focus(dialog, c);
        return true;
    }
    return false;
}

char key_char(WPARAM vk)
{
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return static_cast<char>(vk);
    return 0;
}

int wrap(int i, int n)
{
    return ((i % n) + n) % n;
}

// A control as the tab and group orders see it.
struct Walked {
    HWND hwnd;
    bool starts_group;
};

// The controls of a dialog in z-order, with the controls of a usable WS_EX_CONTROLPARENT child
// in its place (the container itself is never one). The controls of a container form groups
// of their own: its first control and the first one after it start a group.
void walk_into(HWND parent, std::vector<Walked>& out)
{
    bool group_next = true;
    for (HWND c : child_handles(parent)) {
        Wnd* w = wnd_from_handle(c);
        if (!w)
            continue;
        if (w->ex_style & WS_EX_CONTROLPARENT) {
            if (usable_control(c))
                walk_into(c, out);
            group_next = true;
            continue;
        }
        out.push_back({c, group_next || (w->style & WS_GROUP)});
        group_next = false;
    }
}

std::vector<Walked> walk_controls(HWND dialog)
{
    std::vector<Walked> out;
    if (IsWindow(dialog))
        walk_into(dialog, out);
    return out;
}

// Where `control` (or the window that holds it) stands in the walk; -1 for nowhere.
int index_of(const std::vector<Walked>& items, HWND dialog, HWND control)
{
    for (HWND h = control; h && h != dialog; h = GetParent(h)) {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].hwnd == h)
                return static_cast<int>(i);
    }
    return -1;
}

template <typename Pred>
HWND first_in_direction(const std::vector<Walked>& items, bool last, Pred pred)
{
    const int n = static_cast<int>(items.size());
    for (int k = 0; k < n; ++k) {
        HWND c = items[static_cast<std::size_t>(last ? n - 1 - k : k)].hwnd;
        if (pred(c))
            return c;
    }
    return nullptr;
}

}  // namespace

// Labels and group boxes may be tab stops by style, but Tab passes over them: they never hold
// the focus here.
HWND next_tab_target(HWND dialog, HWND from, bool previous)
{
    HWND next = GetNextDlgTabItem(dialog, from, previous);
    for (std::size_t left = walk_controls(dialog).size(); next && left > 0; --left) {
        if (!is_static(next))
            return next;
        next = GetNextDlgTabItem(dialog, next, previous);
    }
    return nullptr;
}

namespace {

// A window of the dialog manager's own, which answers WM_NEXTDLGCTL; any other window that
// uses the keyboard interface has the focus moved for it.
bool is_dialog(HWND hwnd)
{
    Wnd* w = wnd_from_handle(hwnd);
    return w && (w->dialog || w->proc == DefDlgProcA);
}

void tab(HWND dialog, bool previous)
{
    if (is_dialog(dialog)) {
        SendMessageA(dialog, WM_NEXTDLGCTL, previous ? 1 : 0, 0);
        return;
    }
    HWND focus = GetFocus();
    if (!IsChild(dialog, focus))
        focus = nullptr;
    if (HWND target = next_tab_target(dialog, focus, previous))
        move_focus(dialog, target);
}

}  // namespace

BOOL dialog_message(HWND dialog, MSG* msg, bool filter)
{
    if (!msg || !dialog || !IsWindow(dialog))
        return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))
        return FALSE;
    if (filter && CallMsgFilterA(msg, MSGF_DIALOGBOX))
        return TRUE;

    if (msg->message == WM_KEYDOWN) {
        LRESULT code = dlg_code(msg->hwnd, msg);
        if (!(code & DLGC_WANTMESSAGE)) {
            switch (msg->wParam) {
            case VK_TAB:
                if (code & DLGC_WANTTAB)
                    break;
                tab(dialog, shift_down());
                return TRUE;
            case VK_LEFT:
            case VK_UP:
            case VK_RIGHT:
            case VK_DOWN:
                if (code & DLGC_WANTARROWS)
                    break;
                arrow(dialog, msg->hwnd, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
                return TRUE;
            case VK_ESCAPE:
            case VK_CANCEL:
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
                return TRUE;
            case VK_RETURN:
                press_default(dialog, msg->hwnd, code);
                return TRUE;
            default:
                break;
            }
        }
    } else if (msg->message == WM_CHAR) {
        LRESULT code = dlg_code(msg->hwnd, msg);
        // A tab that the keyboard interface acted on must not reach the control; a character
        // the control does not want may be an access key.
        if (!(code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE))) {
            if (msg->wParam == '\t' && !(code & DLGC_WANTTAB))
                return TRUE;
            if (msg->wParam > ' ' && msg->wParam < 0x80 &&
                access_key_pressed(dialog, msg->hwnd, static_cast<char>(msg->wParam)))
                return TRUE;
        }
    } else if (msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSCHAR) {
        char key = msg->message == WM_SYSCHAR ? static_cast<char>(msg->wParam) : key_char(msg->wParam);
        if (key && access_key_pressed(dialog, msg->hwnd, key))
            return TRUE;
    }
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}

}  // namespace win32::dlg

using namespace win32::dlg;

BOOL IsDialogMessageA(HWND dialog, LPMSG msg)
{
    return dialog_message(dialog, msg, true);
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    std::vector<Walked> items = walk_controls(dialog);
    auto tab_stop = [](HWND c) { return has_style(c, WS_TABSTOP) && usable_control(c); };
    const int n = static_cast<int>(items.size());
    int at = index_of(items, dialog, control);
    if (at < 0)
        return first_in_direction(items, previous, tab_stop);
    for (int k = 1; k <= n; ++k) {
        HWND c = items[static_cast<std::size_t>(wrap(at + (previous ? -k : k), n))].hwnd;
        if (tab_stop(c))
            return c;
    }
    return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous)
{
    std::vector<Walked> items = walk_controls(dialog);
    const int n = static_cast<int>(items.size());
    int at = index_of(items, dialog, control);
    if (at < 0)
        return first_in_direction(items, previous, usable_control);
    int first = at;
    while (first > 0 && !items[static_cast<std::size_t>(first)].starts_group)
        --first;
    int end = at + 1;
    while (end < n && !items[static_cast<std::size_t>(end)].starts_group)
        ++end;
    const int size = end - first;
    for (int k = 1; k <= size; ++k) {
        HWND c = items[static_cast<std::size_t>(first + wrap(at - first + (previous ? -k : k), size))].hwnd;
        if (usable_control(c))
            return c;
    }
    return control;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    HWND button = GetDlgItem(dialog, id);
    if (!button)
        return FALSE;
    SendMessageA(button, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    HWND button = GetDlgItem(dialog, id);
    return button ? static_cast<UINT>(SendMessageA(button, BM_GETCHECK, 0, 0)) : 0;
}
