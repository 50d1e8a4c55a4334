// The predefined "Button" class: push buttons, check boxes, radio buttons and group boxes.
#include <algorithm>
#include <vector>

#include "accessibility/accessibility.h"
#include "controls/control_util.h"
#include "gdi/style_painter.h"

namespace win32::ctl {

namespace {

struct ButtonState : Wnd::Extension {
    UINT check = BST_UNCHECKED;
    bool pushed = false;
    bool focused = false;
    bool mouse_tracking = false;  // left button went down on it and is still held
    bool space_down = false;
};

DWORD type_of(HWND hwnd)
{
    return style_of(hwnd) & BS_TYPEMASK;
}

bool is_push(DWORD type)
{
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

bool is_check(DWORD type)
{
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

bool is_radio(DWORD type)
{
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

void redraw(HWND hwnd)
{
    InvalidateRect(hwnd, nullptr, FALSE);
}

void set_pushed(HWND hwnd, ButtonState* st, bool pushed)
{
    if (st->pushed == pushed)
        return;
    st->pushed = pushed;
    redraw(hwnd);
}

void set_check(HWND hwnd, ButtonState* st, UINT check)
{
    DWORD type = type_of(hwnd);
    if (!is_check(type) && !is_radio(type))
        return;
    if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE)
        check = BST_CHECKED;
    if (check > BST_INDETERMINATE)
        check = BST_CHECKED;
    if (st->check == check)
        return;
    const UINT before = st->check;
    st->check = check;
    redraw(hwnd);
    a11y::state_changed(hwnd, a11y::State::checked, check == BST_CHECKED);
    if (check == BST_INDETERMINATE || before == BST_INDETERMINATE)
        a11y::state_changed(hwnd, a11y::State::indeterminate, check == BST_INDETERMINATE);
}

// An automatic radio button clears every other of its group when it is chosen, hidden and
// disabled ones too. The group runs from the sibling with WS_GROUP at or before it to the next.
void clear_group_radios(HWND hwnd)
{
    Wnd* w = wnd_from_handle(hwnd);
    if (!w || !w->parent)
        return;
    const auto& siblings = w->parent->children;
    auto at = std::find(siblings.begin(), siblings.end(), w);
    if (at == siblings.end())
        return;
    auto first = at;
    while (first != siblings.begin() && !((*first)->style & WS_GROUP))
        --first;
    std::vector<HWND> others;
    for (auto it = first; it != siblings.end(); ++it) {
        if (it != first && ((*it)->style & WS_GROUP))
            break;
        if (*it != w && !(*it)->destroying && ((*it)->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
            (*it)->cls == w->cls)
            others.push_back((*it)->handle);
    }
    // Handles, not pointers: a handler may change the children while they are cleared.
    for (HWND other : others)
        SendMessageA(other, BM_SETCHECK, BST_UNCHECKED, 0);
}

// What a click does: automatic buttons change themselves first, then the parent hears of it.
void clicked(HWND hwnd)
{
    auto* st = state_of<ButtonState>(hwnd);
    switch (type_of(hwnd)) {
    case BS_AUTOCHECKBOX:
        set_check(hwnd, st, st->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        break;
    case BS_AUTO3STATE:
        set_check(hwnd, st, (st->check + 1) % 3);
        break;
    case BS_AUTORADIOBUTTON:
        set_check(hwnd, st, BST_CHECKED);
        clear_group_radios(hwnd);
        break;
    default:
        break;
    }
    notify_parent(hwnd, BN_CLICKED);
}

// The dialog's default push button hands its outline to whichever push button has the focus,
// and takes it back when the focus goes elsewhere.
bool push_button_focused_elsewhere(HWND hwnd)
{
    HWND focus = GetFocus();
    Wnd* w = wnd_from_handle(hwnd);
    if (!focus || focus == hwnd || !w || !w->parent || GetParent(focus) != w->parent->handle)
        return false;
    return SendMessageA(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
}

void redraw_default_button(HWND hwnd)
{
    Wnd* w = wnd_from_handle(hwnd);
    if (!w || !w->parent)
        return;
    for (Wnd* sibling : w->parent->children)
        if (sibling != w && (sibling->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && sibling->cls == w->cls)
            InvalidateRect(sibling->handle, nullptr, FALSE);
}

void paint(HWND hwnd, ButtonState* st)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    RECT rc{};
    GetClientRect(hwnd, &rc);
    if (HFONT font = font_of(hwnd))
        SelectObject(dc, font);
    const std::string& text = text_of(hwnd);
    DWORD type = type_of(hwnd);
    bool on = enabled(hwnd);
    if (is_push(type)) {
        parent_brush(hwnd, dc, WM_CTLCOLORBTN, COLOR_BTNFACE);
        bool outlined = st->focused || (type == BS_DEFPUSHBUTTON && !push_button_focused_elsewhere(hwnd));
        style::paint_push_button(dc, rc, text, {st->pushed, st->focused, outlined, on});
    } else if (type == BS_GROUPBOX) {
        // Only the frame: the controls inside the group are siblings painted on their own.
        parent_brush(hwnd, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE);
        style::paint_group_box(dc, rc, text, on);
    } else {
        // The painter fills the whole control with the face colour itself.
        parent_brush(hwnd, dc, WM_CTLCOLORBTN, COLOR_BTNFACE);
        style::paint_check_box(dc, rc, text, {st->check != BST_UNCHECKED, st->pushed, st->focused, on});
    }
    EndPaint(hwnd, &ps);
}

LRESULT dlg_code(DWORD type)
{
    if (type == BS_GROUPBOX)
        return DLGC_STATIC;
    if (type == BS_DEFPUSHBUTTON)
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    if (type == BS_PUSHBUTTON)
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    if (is_radio(type))
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
    return DLGC_BUTTON;
}

bool inside(HWND hwnd, LPARAM lParam)
{
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return PtInRect(&rc, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
}

}  // namespace

LRESULT CALLBACK button_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* st = state_of<ButtonState>(hwnd);
    if (!st)
        return 0;
    LRESULT result = 0;
    if (font_message(hwnd, msg, wParam, lParam, result))
        return result;
    const DWORD type = type_of(hwnd);

    switch (msg) {
    case WM_GETDLGCODE:
        return dlg_code(type);
    case WM_NCHITTEST:
        if (type == BS_GROUPBOX)
            return HTTRANSPARENT;
        break;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        paint(hwnd, st);
        return 0;
    case WM_ENABLE:
        redraw(hwnd);
        return 0;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        a11y::name_changed(hwnd);
        return r;
    }

    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (type == BS_GROUPBOX)
            return 0;
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        if (!IsWindow(hwnd))
            return 0;
        SetCapture(hwnd);
        st->mouse_tracking = true;
        set_pushed(hwnd, st, true);
        if (msg == WM_LBUTTONDBLCLK && (style_of(hwnd) & BS_NOTIFY))
            notify_parent(hwnd, BN_DOUBLECLICKED);
        return 0;
    case WM_MOUSEMOVE:
        if (st->mouse_tracking)
            set_pushed(hwnd, st, inside(hwnd, lParam));
        return 0;
    case WM_LBUTTONUP: {
        if (!st->mouse_tracking)
            return 0;
        bool over = inside(hwnd, lParam);
        st->mouse_tracking = false;
        set_pushed(hwnd, st, false);
        if (GetCapture() == hwnd)
            ReleaseCapture();
        if (over && IsWindow(hwnd))
            clicked(hwnd);
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (st->mouse_tracking && reinterpret_cast<HWND>(lParam) != hwnd) {
            st->mouse_tracking = false;
            set_pushed(hwnd, st, false);
        }
        return 0;

    case WM_KEYDOWN:
        if (wParam == VK_SPACE && type != BS_GROUPBOX) {
            st->space_down = true;
            set_pushed(hwnd, st, true);
            return 0;
        }
        break;
    case WM_KEYUP:
        if (wParam == VK_SPACE && st->space_down) {
            st->space_down = false;
            bool was_pushed = st->pushed;
            set_pushed(hwnd, st, false);
            if (was_pushed)
                clicked(hwnd);
            return 0;
        }
        break;
    case WM_CHAR:
        // Space acts on key up; the character it also types means nothing to a button.
        if (wParam == ' ')
            return 0;
        break;

    case WM_SETFOCUS:
        st->focused = true;
        redraw(hwnd);
        if (is_push(type))
            redraw_default_button(hwnd);
        if (style_of(hwnd) & BS_NOTIFY)
            notify_parent(hwnd, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        st->focused = false;
        st->space_down = false;
        if (!st->mouse_tracking)
            set_pushed(hwnd, st, false);
        redraw(hwnd);
        if (is_push(type))
            redraw_default_button(hwnd);
        if (GetCapture() == hwnd)
            ReleaseCapture();
        if (IsWindow(hwnd) && (style_of(hwnd) & BS_NOTIFY))
            notify_parent(hwnd, BN_KILLFOCUS);
        return 0;

    case BM_GETCHECK:
        return (is_check(type) || is_radio(type)) ? st->check : BST_UNCHECKED;
    case BM_SETCHECK:
        set_check(hwnd, st, static_cast<UINT>(wParam));
        return 0;
    case BM_GETSTATE:
        return st->check | (st->pushed ? BST_PUSHED : 0) | (st->focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
        set_pushed(hwnd, st, wParam != 0);
        return 0;
    case BM_SETSTYLE:
        if (Wnd* w = wnd_from_handle(hwnd)) {
            w->style = (w->style & 0xFFFF0000u) | (static_cast<DWORD>(wParam) & 0xFFFFu);
            if (LOWORD(lParam))
                InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case BM_CLICK:
        // As the platform documents it: the button receives a press and a release on itself.
        if (!enabled(hwnd) || type == BS_GROUPBOX)
            return 0;
        SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        if (IsWindow(hwnd))
            SendMessageA(hwnd, WM_LBUTTONUP, 0, 0);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace win32::ctl
