#include "accessibility/model.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "window/wnd.h"

namespace win32::a11y {
namespace {

// AT-SPI's numbers for the roles and states used here.
constexpr uint32_t kRoleAlert = 2, kRoleCheckBox = 7, kRoleDialog = 16, kRoleFrame = 23, kRoleIcon = 26,
                   kRoleLabel = 29, kRolePanel = 39, kRolePasswordText = 40, kRolePushButton = 43,
                   kRoleRadioButton = 44, kRoleText = 61, kRoleWindow = 69;
enum : int {
    kStateActive = 1,
    kStateChecked = 4,
    kStateEditable = 7,
    kStateEnabled = 8,
    kStateFocusable = 11,
    kStateFocused = 12,
    kStateIconified = 15,
    kStateModal = 16,
    kStateMultiLine = 17,
    kStateResizable = 21,
    kStateSensitive = 24,
    kStateShowing = 25,
    kStateSingleLine = 26,
    kStateVisible = 30,
    kStateIndeterminate = 32,
    kStateSelectableText = 38,
    kStateIsDefault = 39,
};

// The static text of a message box has this number, as on the platform we follow.
constexpr int kMessageTextId = 0xFFFF;

enum class Kind { dialog, alert, frame, window, push_button, check_box, radio, group, edit, password, label, icon, other };

HWND hwnd_of(qv_node n)
{
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(n));
}

DWORD style_of(HWND h)
{
    return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
}

bool is_class(HWND h, const char* name)
{
    char buf[64];
    int n = GetClassNameA(h, buf, sizeof buf);
    return n > 0 && strcasecmp(buf, name) == 0;
}

std::string text_of(HWND h)
{
    int n = GetWindowTextLengthA(h);
    if (n <= 0)
        return {};
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    n = GetWindowTextA(h, s.data(), n + 1);
    s.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return s;
}

std::vector<HWND> children_of(HWND h)
{
    std::vector<HWND> out;
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        out.push_back(c);
    return out;
}

bool is_top_level(HWND h)
{
    return !(style_of(h) & WS_CHILD);
}

bool is_message_box(HWND dlg)
{
    // A dialog that holds the message box's text and otherwise only icons and push buttons.
    bool has_text = false;
    for (HWND c : children_of(dlg)) {
        const DWORD style = style_of(c);
        if (is_class(c, "Static") && GetDlgCtrlID(c) == kMessageTextId && (style & SS_NOPREFIX)) {
            has_text = true;
        } else if (is_class(c, "Static") && (style & SS_TYPEMASK) == SS_ICON) {
        } else if (is_class(c, "Button") && (style & BS_TYPEMASK) <= BS_DEFPUSHBUTTON) {
        } else {
            return false;
        }
    }
    return has_text;
}

Kind kind_of(HWND h)
{
    const DWORD style = style_of(h);
    if (is_top_level(h)) {
        if (is_class(h, "#32770"))
            return is_message_box(h) ? Kind::alert : Kind::dialog;
        return (style & WS_CAPTION) == WS_CAPTION ? Kind::frame : Kind::window;
    }
    if (is_class(h, "Button")) {
        switch (style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
            return Kind::check_box;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return Kind::radio;
        case BS_GROUPBOX:
            return Kind::group;
        default:
            return Kind::push_button;
        }
    }
    if (is_class(h, "Edit"))
        return (style & ES_PASSWORD) ? Kind::password : Kind::edit;
    if (is_class(h, "Static"))
        return (style & SS_TYPEMASK) == SS_ICON ? Kind::icon : Kind::label;
    if (is_class(h, "#32770"))
        return Kind::dialog;
    return Kind::other;
}

bool is_edit(Kind k)
{
    return k == Kind::edit || k == Kind::password;
}

bool is_button(Kind k)
{
    return k == Kind::push_button || k == Kind::check_box || k == Kind::radio;
}

// The text without its mnemonic marks: "&Open" reads "Open", "&&" stands for "&".
std::string without_mnemonic(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&')
                out += '&', ++i;
            continue;
        }
        out += s[i];
    }
    return out;
}

char mnemonic_of(const std::string& s)
{
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != '&')
            continue;
        if (s[i + 1] == '&') {
            ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(s[i + 1]);
        return c < 0x80 ? static_cast<char>(std::tolower(c)) : 0;
    }
    return 0;
}

// Static texts label the edits that follow them in tab order, as the dialog manager takes them
// for the edits' mnemonics: a run of labels before a run of edits labels them pair by pair,
// the last labels the first edits ("wParam :" "lParam :" then two edits: one label each).
std::vector<std::pair<HWND, HWND>> label_pairs(HWND parent)
{
    std::vector<std::pair<HWND, HWND>> pairs;
    std::vector<HWND> kids = children_of(parent);
    std::size_t i = 0;
    while (i < kids.size()) {
        std::size_t labels_from = i;
        while (i < kids.size() && kind_of(kids[i]) == Kind::label)
            ++i;
        std::size_t labels = i - labels_from;
        std::size_t edits_from = i;
        while (i < kids.size() && is_edit(kind_of(kids[i])))
            ++i;
        std::size_t edits = i - edits_from;
        std::size_t k = std::min(labels, edits);
        for (std::size_t j = 0; j < k; ++j)
            pairs.emplace_back(kids[labels_from + labels - k + j], kids[edits_from + j]);
        if (labels == 0 && edits == 0)
            ++i;
    }
    return pairs;
}

HWND parent_window(HWND h)
{
    return is_top_level(h) ? nullptr : GetAncestor(h, GA_PARENT);
}

HWND labelled_by(HWND h)
{
    HWND parent = parent_window(h);
    if (!parent || !is_edit(kind_of(h)))
        return nullptr;
    for (auto [label, edit] : label_pairs(parent))
        if (edit == h)
            return label;
    return nullptr;
}

HWND label_for(HWND h)
{
    HWND parent = parent_window(h);
    if (!parent || kind_of(h) != Kind::label)
        return nullptr;
    for (auto [label, edit] : label_pairs(parent))
        if (label == h)
            return edit;
    return nullptr;
}

HWND message_text(HWND dlg)
{
    for (HWND c : children_of(dlg))
        if (GetDlgCtrlID(c) == kMessageTextId && is_class(c, "Static"))
            return c;
    return nullptr;
}

std::string name_of(HWND h)
{
    const Kind k = kind_of(h);
    switch (k) {
    case Kind::dialog:
    case Kind::alert:
    case Kind::frame:
    case Kind::window:
        return text_of(h);
    case Kind::label:
        return (style_of(h) & SS_NOPREFIX) ? text_of(h) : without_mnemonic(text_of(h));
    case Kind::edit:
    case Kind::password:
        if (HWND label = labelled_by(h))
            return name_of(label);
        return {};
    case Kind::icon:
        return {};
    default:
        return without_mnemonic(text_of(h));
    }
}

size_t give(const std::string& s, char* buf, size_t size)
{
    if (buf && size) {
        const size_t n = std::min(s.size(), size - 1);
        std::memcpy(buf, s.data(), n);
        buf[n] = '\0';
    }
    return s.size();
}

// Bytes of the first chars characters of s.
std::size_t byte_offset(const std::string& s, int chars)
{
    std::size_t i = 0;
    for (int n = 0; i < s.size() && n < chars; ++n) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
    }
    return i;
}

int chars_in(std::string_view s, std::size_t bytes)
{
    int n = 0;
    for (std::size_t i = 0; i < s.size() && i < bytes; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            ++n;
    return n;
}

void set(uint32_t out[2], int state)
{
    out[state / 32] |= 1u << (state % 32);
}

// What the text of an edit reads as: a password as one mark per character.
std::string readable_text(HWND h, Kind k)
{
    std::string text = text_of(h);
    if (k != Kind::password)
        return k == Kind::label ? name_of(h) : text;
    const int n = chars_in(text, text.size());
    std::string marks;
    for (int i = 0; i < n; ++i)
        marks += '*';
    return marks;
}

POINT origin(HWND h, int coords)
{
    if (coords == QV_COORDS_WINDOW) {
        RECT r{};
        GetWindowRect(GetAncestor(h, GA_ROOT), &r);
        return {r.left, r.top};
    }
    if (coords == QV_COORDS_PARENT) {
        if (HWND parent = parent_window(h)) {
            POINT p{0, 0};
            ClientToScreen(parent, &p);
            return p;
        }
    }
    return {0, 0};
}

// --- the table --------------------------------------------------------------------------------

size_t h_top_levels(qv_node* out, size_t max)
{
    std::vector<HWND> all = top_level_windows();
    for (size_t i = 0; i < all.size() && i < max; ++i)
        out[i] = node_of(all[i]);
    return all.size();
}

size_t h_children(qv_node n, qv_node* out, size_t max)
{
    std::vector<HWND> all = children_of(hwnd_of(n));
    for (size_t i = 0; i < all.size() && i < max; ++i)
        out[i] = node_of(all[i]);
    return all.size();
}

qv_node h_parent(qv_node n)
{
    return node_of(parent_window(hwnd_of(n)));
}

int h_exists(qv_node n)
{
    // A window of this process only: a path from the bus may name any number, and asking
    // another process whether it is one of its windows would hold up the loop.
    return wnd_from_handle(hwnd_of(n)) != nullptr ? 1 : 0;
}

uint32_t h_role(qv_node n)
{
    switch (kind_of(hwnd_of(n))) {
    case Kind::dialog: return kRoleDialog;
    case Kind::alert: return kRoleAlert;
    case Kind::frame: return kRoleFrame;
    case Kind::window: return kRoleWindow;
    case Kind::push_button: return kRolePushButton;
    case Kind::check_box: return kRoleCheckBox;
    case Kind::radio: return kRoleRadioButton;
    case Kind::group: return kRolePanel;
    case Kind::edit: return kRoleText;
    case Kind::password: return kRolePasswordText;
    case Kind::label: return kRoleLabel;
    case Kind::icon: return kRoleIcon;
    default: return kRolePanel;
    }
}

size_t h_name(qv_node n, char* buf, size_t size)
{
    return give(name_of(hwnd_of(n)), buf, size);
}

size_t h_description(qv_node n, char* buf, size_t size)
{
    HWND h = hwnd_of(n);
    std::string text;
    if (kind_of(h) == Kind::alert)
        if (HWND t = message_text(h))
            text = text_of(t);
    return give(text, buf, size);
}

void h_states(qv_node n, uint32_t out[2])
{
    HWND h = hwnd_of(n);
    const Kind k = kind_of(h);
    const DWORD style = style_of(h);
    const bool enabled = IsWindowEnabled(h);
    if (enabled) {
        set(out, kStateEnabled);
        set(out, kStateSensitive);
    }
    if (style & WS_VISIBLE)
        set(out, kStateVisible);
    if (IsWindowVisible(h) && !IsIconic(GetAncestor(h, GA_ROOT)))
        set(out, kStateShowing);
    if ((is_button(k) || is_edit(k)) && enabled)
        set(out, kStateFocusable);
    if (GetFocus() == h)
        set(out, kStateFocused);
    if (is_top_level(h)) {
        if (GetActiveWindow() == h)
            set(out, kStateActive);
        if (style & WS_THICKFRAME)
            set(out, kStateResizable);
        if (IsIconic(h))
            set(out, kStateIconified);
        if (k == Kind::alert)
            set(out, kStateModal);
    }
    if (k == Kind::check_box || k == Kind::radio) {
        const LRESULT check = SendMessageA(h, BM_GETCHECK, 0, 0);
        if (check == BST_CHECKED)
            set(out, kStateChecked);
        else if (check == BST_INDETERMINATE)
            set(out, kStateIndeterminate);
    }
    if (k == Kind::push_button && (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
        set(out, kStateIsDefault);
    if (is_edit(k)) {
        if (!(style & ES_READONLY))
            set(out, kStateEditable);
        set(out, (style & ES_MULTILINE) ? kStateMultiLine : kStateSingleLine);
        set(out, kStateSelectableText);
    }
}

qv_node h_labelled_by(qv_node n)
{
    return node_of(labelled_by(hwnd_of(n)));
}

qv_node h_label_for(qv_node n)
{
    return node_of(label_for(hwnd_of(n)));
}

int h_extents(qv_node n, int coords, int out[4])
{
    HWND h = hwnd_of(n);
    RECT r{};
    if (!GetWindowRect(h, &r))
        return 0;
    const POINT o = origin(h, coords);
    out[0] = r.left - o.x;
    out[1] = r.top - o.y;
    out[2] = r.right - r.left;
    out[3] = r.bottom - r.top;
    return 1;
}

qv_node h_child_at_point(qv_node n, int x, int y, int coords)
{
    HWND h = hwnd_of(n);
    const POINT o = origin(h, coords);
    const POINT screen{x + o.x, y + o.y};
    for (HWND c : children_of(h)) {
        RECT r{};
        if (IsWindowVisible(c) && GetWindowRect(c, &r) && PtInRect(&r, screen))
            return node_of(c);
    }
    return 0;
}

int h_grab_focus(qv_node n)
{
    HWND h = hwnd_of(n);
    if (is_top_level(h)) {
        SetForegroundWindow(h);
        return GetActiveWindow() == h;
    }
    SetFocus(h);
    return GetFocus() == h;
}

int h_action_count(qv_node n)
{
    return is_button(kind_of(hwnd_of(n))) ? 1 : 0;
}

size_t h_action_name(qv_node n, int index, char* buf, size_t size)
{
    return give(h_action_count(n) > index ? "click" : "", buf, size);
}

size_t h_action_description(qv_node n, int index, char* buf, size_t size)
{
    const Kind k = kind_of(hwnd_of(n));
    const char* what = k == Kind::check_box ? "Toggles the check box"
                       : k == Kind::radio   ? "Selects the option"
                                            : "Presses the button";
    return give(h_action_count(n) > index ? what : "", buf, size);
}

size_t h_key_binding(qv_node n, int index, char* buf, size_t size)
{
    std::string binding;
    if (h_action_count(n) > index)
        if (char c = mnemonic_of(text_of(hwnd_of(n))))
            binding = std::string("<Alt>") + c;
    return give(binding, buf, size);
}

int h_do_action(qv_node n, int index)
{
    HWND h = hwnd_of(n);
    if (index != 0 || !is_button(kind_of(h)) || !IsWindowEnabled(h))
        return 0;
    // Posted, as a click would be: the answer goes back before the button's handler runs, which
    // may open a modal loop of its own.
    return PostMessageA(h, BM_CLICK, 0, 0) ? 1 : 0;
}

int h_has_text(qv_node n)
{
    const Kind k = kind_of(hwnd_of(n));
    return is_edit(k) || k == Kind::label;
}

int h_editable(qv_node n)
{
    HWND h = hwnd_of(n);
    return is_edit(kind_of(h)) && !(style_of(h) & ES_READONLY);
}

size_t h_text(qv_node n, char* buf, size_t size)
{
    HWND h = hwnd_of(n);
    return give(readable_text(h, kind_of(h)), buf, size);
}

bool selection_bytes(HWND h, DWORD& lo, DWORD& hi)
{
    if (!is_edit(kind_of(h)))
        return false;
    SendMessageA(h, EM_GETSEL, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
    return true;
}

int h_caret(qv_node n)
{
    HWND h = hwnd_of(n);
    DWORD lo = 0, hi = 0;
    if (!selection_bytes(h, lo, hi))
        return 0;
    // The edit does not say which end moves; the caret is taken to be at the far one.
    return chars_in(text_of(h), hi);
}

int h_selection(qv_node n, int* start, int* end)
{
    HWND h = hwnd_of(n);
    DWORD lo = 0, hi = 0;
    if (!selection_bytes(h, lo, hi) || lo == hi)
        return 0;
    const std::string text = text_of(h);
    *start = chars_in(text, lo);
    *end = chars_in(text, hi);
    return 1;
}

int select_chars(HWND h, int start, int end)
{
    const std::string text = text_of(h);
    const int count = chars_in(text, text.size());
    if (start < 0 || end < 0 || start > count || end > count)
        return 0;
    SendMessageA(h, EM_SETSEL, byte_offset(text, start), byte_offset(text, end));
    return 1;
}

int h_set_selection(qv_node n, int start, int end)
{
    HWND h = hwnd_of(n);
    return is_edit(kind_of(h)) ? select_chars(h, start, end) : 0;
}

int h_set_text(qv_node n, const char* utf8)
{
    if (!h_editable(n))
        return 0;
    return SetWindowTextA(hwnd_of(n), utf8) ? 1 : 0;
}

int h_replace(qv_node n, int start, int end, const char* utf8)
{
    HWND h = hwnd_of(n);
    if (!h_editable(n) || end < start || !select_chars(h, start, end))
        return 0;
    SendMessageA(h, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(utf8));
    return 1;
}

int h_clipboard(qv_node n, int start, int end, int what)
{
    HWND h = hwnd_of(n);
    if (!is_edit(kind_of(h)) || (what != 0 && !h_editable(n)) || end < start || !select_chars(h, start, end))
        return 0;
    SendMessageA(h, what == 0 ? WM_COPY : what == 1 ? WM_CUT : WM_PASTE, 0, 0);
    return 1;
}

std::string application_name()
{
    char path[4096];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string s(path, n < sizeof path ? n : 0);
    const std::size_t slash = s.find_last_of('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

}  // namespace

int check_of(HWND hwnd)
{
    const Kind k = kind_of(hwnd);
    if (k != Kind::check_box && k != Kind::radio)
        return -1;
    return static_cast<int>(SendMessageA(hwnd, BM_GETCHECK, 0, 0));
}

bool is_edit_field(HWND hwnd)
{
    return is_edit(kind_of(hwnd));
}

bool is_password_field(HWND hwnd)
{
    return kind_of(hwnd) == Kind::password;
}

std::string text_of_window(HWND hwnd)
{
    return text_of(hwnd);
}

void selection_of(HWND hwnd, unsigned& lo, unsigned& hi)
{
    DWORD a = 0, b = 0;
    selection_bytes(hwnd, a, b);
    lo = a;
    hi = b;
}

std::vector<HWND> top_level_windows()
{
    std::vector<HWND> out;
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT))
        if (IsWindowVisible(w))
            out.push_back(w);
    // In the order they were made (handles only grow), so that raising a window does not
    // reorder the application's children under a client that keeps them.
    std::sort(out.begin(), out.end(), [](HWND a, HWND b) { return node_of(a) < node_of(b); });
    return out;
}

const qv_a11y_host& host()
{
    static const std::string name = application_name();
    static const qv_a11y_host table = {
        QV_A11Y_ABI,       name.c_str(),  h_top_levels,    h_children,         h_parent,         h_exists,
        h_role,            h_name,        h_description,   h_states,           h_labelled_by,    h_label_for,
        h_extents,         h_child_at_point, h_grab_focus, h_action_count,     h_action_name,    h_action_description,
        h_key_binding,     h_do_action,   h_has_text,      h_editable,         h_text,           h_caret,
        h_selection,       h_set_selection, h_set_text,    h_replace,          h_clipboard,
    };
    return table;
}

int char_offset(HWND hwnd, std::size_t byte_offset)
{
    return chars_in(text_of(hwnd), byte_offset);
}

int char_count(std::string_view text)
{
    return chars_in(text, text.size());
}

int top_level_index(HWND hwnd)
{
    std::vector<HWND> all = top_level_windows();
    auto it = std::find(all.begin(), all.end(), hwnd);
    return it == all.end() ? -1 : static_cast<int>(it - all.begin());
}

}  // namespace win32::a11y
