// MessageBox: a dialog assembled in memory, sized to its text, run modally.
#include <algorithm>
#include <vector>

#include "dialog/dialog_state.h"
#include "dialog/placement.h"
#include "dialog/template.h"
#include "dialog/template_writer.h"
#include "gdi/measure_dc.h"

namespace win32::dlg {

namespace {

constexpr DWORD kTextId = 0xFFFF;
constexpr DWORD kIconId = 20;

struct BoxButton {
    int id;
    const char* label;
};

struct Box {
    UINT type = MB_OK;
    std::string text;
    std::vector<BoxButton> buttons;
    std::size_t default_index = 0;
    HICON icon = nullptr;
    HWND owner = nullptr;
};

std::vector<BoxButton> buttons_for(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE:
        return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL:
        return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO:
        return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL:
        return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    default:
        return {{IDOK, "OK"}};
    }
}

LPCSTR icon_for(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        return IDI_HAND;
    case MB_ICONQUESTION:
        return IDI_QUESTION;
    case MB_ICONEXCLAMATION:
        return IDI_EXCLAMATION;
    case MB_ICONASTERISK:
        return IDI_ASTERISK;
    default:
        return nullptr;
    }
}

bool has_button(const Box& box, int id)
{
    return std::any_of(box.buttons.begin(), box.buttons.end(), [id](const BoxButton& b) { return b.id == id; });
}

SIZE dialog_units(HWND dlg, int x, int y)
{
    RECT r{0, 0, x, y};
    MapDialogRect(dlg, &r);
    return SIZE{r.right, r.bottom};
}

// Sizes the box to its text and places it: centred on the owner, or in the work area.
void lay_out(HWND dlg, const Box& box)
{
    RECT wa = work_area();
    SIZE margin = dialog_units(dlg, 7, 7);
    SIZE button = dialog_units(dlg, 50, 14);
    int gap = dialog_units(dlg, 4, 0).cx;
    int icon_w = box.icon ? GetSystemMetrics(SM_CXICON) : 0;
    int icon_h = box.icon ? GetSystemMetrics(SM_CYICON) : 0;

    auto* st = dialog_state_if_any(dlg);
    MeasureDc dc(st ? st->font : nullptr);
    // Long texts wrap at a comfortable reading width, narrower still on a small screen.
    int max_text = std::min(static_cast<int>(dialog_units(dlg, 280, 0).cx), (wa.right - wa.left) / 2 - icon_w);
    max_text = std::max(max_text, static_cast<int>(dialog_units(dlg, 60, 0).cx));
    RECT text{0, 0, max_text, 0};
    if (dc.get() && !box.text.empty())
        DrawTextA(dc.get(), box.text.c_str(), static_cast<int>(box.text.size()), &text,
                  DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    int text_w = text.right - text.left + 1;
    int text_h = text.bottom - text.top;

    const int n = static_cast<int>(box.buttons.size());
    int row_w = n * button.cx + (n - 1) * gap;
    int content_w = (box.icon ? icon_w + margin.cx : 0) + text_w;
    int content_h = std::max(icon_h, text_h);
    int w = std::max(content_w, row_w) + 2 * margin.cx;
    int h = margin.cy + content_h + margin.cy + button.cy + margin.cy;

    if (HWND icon = GetDlgItem(dlg, kIconId))
        MoveWindow(icon, margin.cx, margin.cy, icon_w, icon_h, FALSE);
    if (HWND label = GetDlgItem(dlg, kTextId)) {
        int y = margin.cy + std::max(0, (content_h - text_h) / 2);
        MoveWindow(label, margin.cx + (box.icon ? icon_w + margin.cx : 0), y, text_w, text_h, FALSE);
    }
    int x = (w - row_w) / 2;
    for (const BoxButton& b : box.buttons) {
        if (HWND hb = GetDlgItem(dlg, b.id))
            MoveWindow(hb, x, margin.cy + content_h + margin.cy, button.cx, button.cy, FALSE);
        x += button.cx + gap;
    }

    RECT on = wa;
    if (box.owner)
        GetWindowRect(box.owner, &on);
    POINT centre{on.left + (on.right - on.left - w) / 2, on.top + (on.bottom - on.top - h) / 2};
    POINT p = keep_inside(wa, centre, w, h);
    SetWindowPos(dlg, nullptr, p.x, p.y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK box_proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* box = reinterpret_cast<Box*>(get_dwl(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        box = reinterpret_cast<Box*>(lParam);
        set_dwl(dlg, DWLP_USER, lParam);
        if (box->icon)
            SendDlgItemMessageA(dlg, kIconId, STM_SETICON, reinterpret_cast<WPARAM>(box->icon), 0);
        lay_out(dlg, *box);
        HWND def = GetDlgItem(dlg, box->buttons[box->default_index].id);
        focus_control(dlg, def);
        return FALSE;
    }
    case WM_COMMAND: {
        if (!box || HIWORD(wParam) != BN_CLICKED)
            return FALSE;
        int id = LOWORD(wParam);
        // Esc and the close box answer Cancel; a box whose only button is OK takes them as OK,
        // and one without a way to cancel ignores them.
        if (id == IDCANCEL && !has_button(*box, IDCANCEL)) {
            if (box->buttons.size() == 1 && box->buttons[0].id == IDOK)
                EndDialog(dlg, IDOK);
            return TRUE;
        }
        if (has_button(*box, id))
            EndDialog(dlg, id);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

std::vector<BYTE> box_template(const Box& box, const char* caption)
{
    DWORD ex = WS_EX_DLGMODALFRAME;
    if (box.type & (MB_SYSTEMMODAL | MB_TOPMOST))
        ex |= WS_EX_TOPMOST;
    TemplateWriter w(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_NOIDLEMSG, ex, 0, 0, 0, 0,
                     caption);
    w.font(8, "MS Shell Dlg");
    if (box.icon)
        w.item(0x0082, {}, "", kIconId, WS_CHILD | WS_VISIBLE | SS_ICON, 0, 0, 0, 0);
    w.item(0x0082, {}, box.text, kTextId, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0);
    for (std::size_t i = 0; i < box.buttons.size(); ++i) {
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? WS_GROUP : 0) |
                      (i == box.default_index ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        w.item(0x0080, {}, box.buttons[i].label, static_cast<DWORD>(box.buttons[i].id), style, 0, 0, 0, 0);
    }
    return w.bytes();
}

}  // namespace

}  // namespace win32::dlg

int MessageBoxExA(HWND owner, LPCSTR text, LPCSTR caption, UINT type, WORD)
{
    using namespace win32::dlg;
    Box box;
    box.type = type;
    box.text = text ? text : "";
    box.buttons = buttons_for(type);
    std::size_t wanted = (type & 0x00000F00u) >> 8;  // MB_DEFBUTTON1..4
    box.default_index = wanted < box.buttons.size() ? wanted : 0;
    if (LPCSTR icon = icon_for(type))
        box.icon = LoadIconA(nullptr, icon);
    if (owner && IsWindow(owner)) {
        HWND root = GetAncestor(owner, GA_ROOT);
        box.owner = root ? root : owner;
    }

    std::vector<BYTE> bytes = box_template(box, caption ? caption : "Error");
    auto t = parse_template(bytes.data(), bytes.size());
    if (!t)
        return 0;
    if (type & MB_ICONMASK)
        MessageBeep(type & MB_ICONMASK);
    // Task-modal without an owner: every window of the thread waits for the answer.
    std::vector<HWND> disabled;
    if ((type & MB_TASKMODAL) && !box.owner) {
        for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT))
            if (IsWindowEnabled(w))
                disabled.push_back(w);
        for (HWND w : disabled)
            EnableWindow(w, FALSE);
    }
    HWND dlg = create_dialog(nullptr, *t, box.owner, box_proc, reinterpret_cast<LPARAM>(&box));
    INT_PTR result = dlg ? run_modal_loop(dlg, MSGF_MESSAGEBOX) : 0;
    for (HWND w : disabled)
        if (IsWindow(w))
            EnableWindow(w, TRUE);
    return result > 0 ? static_cast<int>(result) : 0;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    return MessageBoxExA(owner, text, caption, type, 0);
}
