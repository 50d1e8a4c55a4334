// Building a dialog window and its controls from a template.
#include <algorithm>
#include <cstdio>
#include <string>

#include "dialog/dialog_state.h"
#include "dialog/placement.h"
#include "dialog/template.h"
#include "message/queue.h"

namespace win32::dlg {

namespace {

POINT centred(const RECT& on, int w, int h)
{
    return POINT{on.left + (on.right - on.left - w) / 2, on.top + (on.bottom - on.top - h) / 2};
}

// Where a top-level dialog goes: on the mouse cursor for DS_CENTERMOUSE, centred in the work
// area for DS_CENTER (the one screen holds any owner) or when a template at (0, 0) has no owner
// to be placed against, else at its template position; then kept inside the work area.
POINT place_top_level(const DialogTemplate& t, HWND owner, int x, int y, int w, int h)
{
    RECT wa = work_area();
    bool unplaced = t.x == 0 && t.y == 0 && !(t.style & DS_ABSALIGN) && !owner;
    POINT p{x, y};
    if (t.style & DS_CENTERMOUSE) {
        POINT cursor = cursor_position();
        p = POINT{cursor.x - w / 2, cursor.y - h / 2};
    } else if ((t.style & DS_CENTER) || unplaced) {
        p = centred(wa, w, h);
    } else if (!(t.style & DS_ABSALIGN) && owner) {
        POINT origin{0, 0};
        ClientToScreen(owner, &origin);
        p.x += origin.x;
        p.y += origin.y;
    }
    return keep_inside(wa, p, w, h);
}

std::string item_class(const ItemTemplate& item, LPCSTR& atom)
{
    atom = nullptr;
    if (item.window_class.kind == NameOrOrdinal::Kind::Name)
        return item.window_class.name;
    if (item.window_class.kind == NameOrOrdinal::Kind::Ordinal) {
        if (const char* name = predefined_class_name(item.window_class.ordinal))
            return name;
        atom = MAKEINTRESOURCE(item.window_class.ordinal);
    }
    return {};
}

std::string hex(std::size_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%zx", v);
    return text;
}

// A class as a reason names it: "Edit", or the atom 0xc123.
std::string class_label(const std::string& name, LPCSTR atom)
{
    if (atom)
        return hex(static_cast<std::size_t>(reinterpret_cast<ULONG_PTR>(atom)));
    return "\"" + name + "\"";
}

// Why CreateWindowEx failed just now, for a window of the class named.
std::string creation_failure(const std::string& class_name)
{
    if (GetLastError() == ERROR_CANNOT_FIND_WND_CLASS)
        return "its window class " + class_name + " is not registered";
    return "its window could not be created (class " + class_name + ")";
}

bool is_button_of_type(const std::string& cls, DWORD style, DWORD type)
{
    return cls == "Button" && (style & BS_TYPEMASK) == type;
}

}  // namespace

HWND create_dialog(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param)
{
    HFONT font = nullptr;
    bool owns_font = false;
    if (t.has_font && t.point_size != 0x7FFF) {
        font = create_template_font(t.point_size, t.weight, t.italic, t.charset, t.face);
        owns_font = font != nullptr;
    }
    if (!font && t.has_font)
        font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    int bx = 0, by = 0;
    measure_base_units(font, bx, by);
    auto px = [&](int v) { return mul_div(v, bx, 4); };
    auto py = [&](int v) { return mul_div(v, by, 8); };

    // A window is a child or a pop-up, never both: a template that asks for both makes a child,
    // and a child's plain border is drawn as the sunken edge of the rest of the controls.
    DWORD style = t.style;
    DWORD ex_style = t.ex_style;
    bool child = style & WS_CHILD;
    if (child) {
        style &= ~static_cast<DWORD>(WS_POPUP);
        if ((style & WS_CAPTION) == WS_BORDER) {
            style &= ~static_cast<DWORD>(WS_BORDER);
            ex_style |= WS_EX_CLIENTEDGE;
        }
    }
    if (HWND root = owner && !child ? GetAncestor(owner, GA_ROOT) : nullptr)
        owner = root;
    int w = std::max(0, px(t.cx)), h = std::max(0, py(t.cy));
    POINT pos{px(t.x), py(t.y)};
    if (!child)
        pos = place_top_level(t, owner, pos.x, pos.y, w, h);

    LPCSTR class_name = WC_DIALOG;
    if (t.window_class.kind == NameOrOrdinal::Kind::Name)
        class_name = t.window_class.name.c_str();
    else if (t.window_class.kind == NameOrOrdinal::Kind::Ordinal)
        class_name = MAKEINTRESOURCE(t.window_class.ordinal);
    if (t.style & DS_MODALFRAME)
        ex_style |= WS_EX_DLGMODALFRAME;
    if (t.style & DS_CONTROL)
        ex_style |= WS_EX_CONTROLPARENT;

    SetLastError(0);
    HWND dlg = CreateWindowExA(ex_style, class_name, t.caption.c_str(), style & ~WS_VISIBLE, pos.x, pos.y, w, h,
                               owner, nullptr, instance, nullptr);
    if (!dlg) {
        dialog_failure() = "the dialog: " + creation_failure(IS_INTRESOURCE(class_name)
                                                                 ? class_label({}, class_name)
                                                                 : class_label(class_name, nullptr));
        if (owns_font)
            DeleteObject(font);
        return nullptr;
    }
    DialogState* st = dialog_state(dlg);
    st->font = font;
    st->owns_font = owns_font;
    st->base_x = bx;
    st->base_y = by;
    set_dwl(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    if (font)
        SendMessageA(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    bool have_default = false;
    int number = 0;
    for (const ItemTemplate& item : t.items) {
        ++number;
        SetLastError(0);
        LPCSTR atom = nullptr;
        std::string cls = item_class(item, atom);
        std::string title = item.title.kind == NameOrOrdinal::Kind::Name ? item.title.name : std::string();
        // IDs are 16 bits in a classic template and 32 in an extended one; -1 stays -1.
        auto id = static_cast<INT_PTR>(static_cast<int>(item.id));
        HWND ctl = CreateWindowExA(item.ex_style | WS_EX_NOPARENTNOTIFY, atom ? atom : cls.c_str(), title.c_str(),
                                   item.style, px(item.x), py(item.y), std::max(0, px(item.cx)),
                                   std::max(0, py(item.cy)), dlg, reinterpret_cast<HMENU>(id), instance,
                                   item.creation_data.empty() ? nullptr : const_cast<BYTE*>(item.creation_data.data()));
        if (!IsWindow(dlg))
            return nullptr;
        if (!ctl) {
            if (t.style & DS_NOFAILCREATE)
                continue;
            std::string why = creation_failure(class_label(cls, atom));
            DestroyWindow(dlg);
            dialog_failure() = "item " + std::to_string(number) + " of " + std::to_string(t.items.size()) +
                               " (at offset " + hex(item.offset) + ", ID " + std::to_string(static_cast<int>(id)) +
                               "): " + why;
            return nullptr;
        }
        if (font)
            SendMessageA(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (item.title.kind == NameOrOrdinal::Kind::Ordinal && cls == "Static" && (item.style & SS_TYPEMASK) == SS_ICON)
            SendMessageA(ctl, STM_SETICON,
                         reinterpret_cast<WPARAM>(LoadIconA(instance, MAKEINTRESOURCE(item.title.ordinal))), 0);
        if (!have_default && is_button_of_type(cls, item.style, BS_DEFPUSHBUTTON)) {
            have_default = true;
            st->def_id = static_cast<WORD>(item.id);
        }
    }

    HWND first = initial_focus_candidate(dlg);
    LRESULT wants_focus = SendMessageA(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    st = dialog_state_if_any(dlg);
    if (!st)
        return nullptr;
    take_initial_focus(dlg, first, wants_focus != 0, t.style);
    if ((t.style & WS_VISIBLE) && !st->ended && !has_style(dlg, WS_VISIBLE))
        ShowWindow(dlg, SW_SHOWNORMAL);
    return IsWindow(dlg) ? dlg : nullptr;
}

}  // namespace win32::dlg

std::string win32::last_dialog_failure()
{
    return dlg::dialog_failure();
}
