// The predefined "Edit" class, single line: text of any length in UTF-8, a caret and a
// selection that never split a character, the keyboard and mouse editing of the platform, the
// clipboard and the primary selection.
#include <algorithm>
#include <vector>

#include "accessibility/accessibility.h"
#include "controls/edit_state.h"
#include "controls/edit_text.h"
#include "gdi/measure_dc.h"
#include "system/text_input.h"

namespace win32::ctl {

namespace {

using namespace edit;

bool shift_down()
{
    return GetKeyState(VK_SHIFT) < 0;
}

bool ctrl_down()
{
    return GetKeyState(VK_CONTROL) < 0;
}

// Text input follows the caret, so that an input method shows its candidates beside it.
void start_text_input_at_caret(HWND hwnd, EditState* st)
{
    Wnd* w = wnd_from_handle(hwnd);
    if (Wnd* top = top_level_of(w); top && top->surface) {
        POINT origin = client_origin_in_surface(w);
        POINT p = caret_point(hwnd, st);
        start_text_input(top->surface, RECT{origin.x + p.x, origin.y + p.y, origin.x + p.x + dpi_scale(1),
                                            origin.y + p.y + st->line_height});
    }
}

// An edit that is not a child tells its owner, as GetParent would name it.
void notify(HWND hwnd, WORD code)
{
    Wnd* w = wnd_from_handle(hwnd);
    if (!w)
        return;
    Wnd* to = w->parent ? w->parent : w->owner;
    if (!to)
        return;
    SendMessageA(to->handle, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), code), reinterpret_cast<LPARAM>(hwnd));
}

void redraw(HWND hwnd, EditState* st)
{
    InvalidateRect(hwnd, nullptr, FALSE);
    place_caret(hwnd, st);
    if (st->focused)
        start_text_input_at_caret(hwnd, st);
}

void offer_primary_selection(HWND hwnd, EditState* st)
{
    if (st->has_selection() && st->focused && !(style_of(hwnd) & ES_PASSWORD))
        win32::offer_primary_selection(text(hwnd).substr(st->sel_lo(), st->sel_hi() - st->sel_lo()));
}

// Screen readers hear of every change of the text, where it was made, and what it was.
void tell_text_change(HWND hwnd, std::size_t pos, const std::string& removed, const std::string& inserted)
{
    if (!removed.empty())
        a11y::text_removed(hwnd, pos, removed);
    if (!inserted.empty())
        a11y::text_inserted(hwnd, pos, inserted);
}

void tell_moved(HWND hwnd, const EditState* st, std::size_t old_anchor, std::size_t old_caret)
{
    if (st->caret != old_caret)
        a11y::caret_moved(hwnd, st->caret);
    if ((old_anchor != old_caret || st->anchor != st->caret) &&
        (st->anchor != old_anchor || st->caret != old_caret))
        a11y::selection_changed(hwnd);
}

void select(HWND hwnd, EditState* st, std::size_t anchor, std::size_t caret)
{
    // Neither end falls inside a character or a cluster.
    anchor = floor_stop(hwnd, st, anchor);
    caret = floor_stop(hwnd, st, caret);
    if (anchor == st->anchor && caret == st->caret)
        return;
    const std::size_t old_anchor = st->anchor, old_caret = st->caret;
    st->anchor = anchor;
    st->caret = caret;
    scroll_caret_into_view(hwnd, st);
    redraw(hwnd, st);
    tell_moved(hwnd, st, old_anchor, old_caret);
}

// After the text changed: the parent hears EN_UPDATE, then EN_CHANGE. Returns false when the
// control did not survive the notifications.
bool text_changed(HWND hwnd, EditState* st, bool by_user)
{
    st->extents_valid = false;
    if (by_user)
        st->modified = true;
    scroll_caret_into_view(hwnd, st);
    redraw(hwnd, st);
    notify(hwnd, EN_UPDATE);
    if (!IsWindow(hwnd))
        return false;
    notify(hwnd, EN_CHANGE);
    return IsWindow(hwnd);
}

std::string filtered(HWND hwnd, std::string s)
{
    DWORD style = style_of(hwnd);
    for (char& c : s) {
        if ((style & ES_UPPERCASE) && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if ((style & ES_LOWERCASE) && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Without ES_AUTOHSCROLL the field never scrolls, so no text goes in past its width. A
// change that leaves the text no wider (a deletion, a narrower replacement) is always allowed,
// so that a text set wider than the field can still be edited down.
bool fits_unscrolled(HWND hwnd, const std::string& s, std::size_t lo, std::size_t hi, const std::string& insert)
{
    const std::string after = s.substr(0, lo) + insert + s.substr(hi);
    const int wide = shown_width(hwnd, after);
    if (wide < 0)
        return true;
    RECT tr = text_rect(hwnd);
    return wide <= tr.right - tr.left || wide <= shown_width(hwnd, s);
}

// Replaces the selection; the limit cuts what does not fit (EN_MAXTEXT tells the parent).
void remember_for_undo(EditState* st, const std::string& s, std::size_t lo, std::size_t hi, std::size_t inserted,
                       bool undoable)
{
    if (!undoable) {
        st->undo = UndoRecord{};
        return;
    }
    UndoRecord& u = st->undo;
    bool pure_insert = lo == hi && inserted > 0;
    bool pure_delete = lo != hi && inserted == 0;
    if (u.valid && pure_insert && lo == u.pos + u.inserted) {
        u.inserted += inserted;  // typing on, also over what the first character replaced
    } else if (u.valid && pure_delete && u.inserted == 0 && hi == u.pos) {
        u.removed.insert(0, s, lo, hi - lo);  // backspacing on
        u.pos = lo;
    } else if (u.valid && pure_delete && u.inserted == 0 && lo == u.pos) {
        u.removed.append(s, lo, hi - lo);  // deleting forward on
    } else {
        u = UndoRecord{true, lo, s.substr(lo, hi - lo), inserted};
    }
}

bool undo(HWND hwnd, EditState* st)
{
    UndoRecord& u = st->undo;
    if (!u.valid || (style_of(hwnd) & ES_READONLY))
        return false;
    std::string& s = text(hwnd);
    std::size_t pos = std::min(u.pos, s.size());
    std::size_t inserted = std::min(u.inserted, s.size() - pos);
    std::string taken = s.substr(pos, inserted);
    s.replace(pos, inserted, u.removed);
    const std::size_t old_anchor = st->anchor, old_caret = st->caret;
    st->anchor = pos;
    st->caret = pos + u.removed.size();
    tell_text_change(hwnd, pos, taken, u.removed);
    tell_moved(hwnd, st, old_anchor, old_caret);
    u = UndoRecord{true, pos, std::move(taken), st->caret - pos};
    text_changed(hwnd, st, true);
    return true;
}

void replace_selection(HWND hwnd, EditState* st, const std::string& what, bool by_user, bool undoable = true)
{
    if (by_user && (style_of(hwnd) & ES_READONLY))
        return;
    std::string& s = text(hwnd);
    std::size_t lo = st->sel_lo(), hi = st->sel_hi();
    std::size_t kept = s.size() - (hi - lo);
    std::size_t room = st->limit > kept ? st->limit - kept : 0;
    std::string insert = filtered(hwnd, what);
    bool too_long = insert.size() > room;
    if (too_long)
        insert = cut_to_cluster(hwnd, insert, room);
    if (insert.empty() && lo == hi) {
        if (too_long)
            notify(hwnd, EN_MAXTEXT);
        return;
    }
    if (!(style_of(hwnd) & ES_AUTOHSCROLL) && !fits_unscrolled(hwnd, s, lo, hi, insert)) {
        // The text stops at the right edge: what fits goes in, unless nothing does.
        std::size_t good = 0, bad = insert.size();
        while (bad - good > 1) {
            std::size_t mid = good + (bad - good) / 2;
            if (fits_unscrolled(hwnd, s, lo, hi, cut_to_cluster(hwnd, insert, mid)))
                good = mid;
            else
                bad = mid;
        }
        insert = cut_to_cluster(hwnd, insert, good);
        if (insert.empty()) {
            notify(hwnd, EN_MAXTEXT);
            return;
        }
        too_long = true;
    }
    remember_for_undo(st, s, lo, hi, insert.size(), undoable);
    const std::string removed = a11y::listening() ? s.substr(lo, hi - lo) : std::string();
    s.replace(lo, hi - lo, insert);
    const std::size_t old_anchor = st->anchor, old_caret = st->caret;
    // Stray bytes on either side may have joined into one character: stay on a boundary.
    st->anchor = st->caret = floor_boundary(s, lo + insert.size());
    tell_text_change(hwnd, lo, removed, insert);
    tell_moved(hwnd, st, old_anchor, old_caret);
    if (!text_changed(hwnd, st, true))
        return;
    if (too_long)
        notify(hwnd, EN_MAXTEXT);
}

void copy(HWND hwnd, EditState* st)
{
    if (st->has_selection() && !(style_of(hwnd) & ES_PASSWORD))
        q_SetClipboardText(text(hwnd).substr(st->sel_lo(), st->sel_hi() - st->sel_lo()).c_str());
}

// Pastes what was read: text that could not be read leaves the field as it was and beeps, and
// nothing to paste changes nothing.
void paste(HWND hwnd, EditState* st, const std::optional<std::string>& from)
{
    if (!from) {
        MessageBeep(0);
        return;
    }
    if (from->empty())
        return;
    std::string line = first_line(*from);
    if (style_of(hwnd) & ES_NUMBER)
        line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return c < '0' || c > '9'; }), line.end());
    replace_selection(hwnd, st, line, true);
}

void erase_selection(HWND hwnd, EditState* st)
{
    if (st->has_selection())
        replace_selection(hwnd, st, {}, true);
}

void delete_char(HWND hwnd, EditState* st, bool backwards)
{
    if (style_of(hwnd) & ES_READONLY)
        return;
    if (!st->has_selection()) {
        // Backspace takes back one character, so that a mark typed last goes alone; Delete
        // takes the whole cluster after the caret.
        std::size_t other = backwards ? prev_char(text(hwnd), st->caret) : next_stop(hwnd, st, st->caret);
        if (other == st->caret)
            return;
        st->anchor = other;
    }
    erase_selection(hwnd, st);
}

void move(HWND hwnd, EditState* st, std::size_t to)
{
    select(hwnd, st, shift_down() ? st->anchor : to, to);
    offer_primary_selection(hwnd, st);
}

bool key_down(HWND hwnd, EditState* st, WPARAM vk)
{
    const std::string& s = text(hwnd);
    bool ctrl = ctrl_down();
    switch (vk) {
    // A single line has nowhere up or down to go: the vertical arrows move as the horizontal ones.
    case VK_UP:
    case VK_LEFT:
        move(hwnd, st, ctrl ? prev_word(s, st->caret) : prev_stop(hwnd, st, st->caret));
        return true;
    case VK_DOWN:
    case VK_RIGHT:
        move(hwnd, st, ctrl ? next_word(s, st->caret) : next_stop(hwnd, st, st->caret));
        return true;
    case VK_HOME:
        move(hwnd, st, 0);
        return true;
    case VK_END:
        move(hwnd, st, s.size());
        return true;
    case VK_DELETE:
        if (shift_down())
            SendMessageA(hwnd, WM_CUT, 0, 0);
        else
            delete_char(hwnd, st, false);
        return true;
    case VK_INSERT:
        if (ctrl)
            SendMessageA(hwnd, WM_COPY, 0, 0);
        else if (shift_down())
            SendMessageA(hwnd, WM_PASTE, 0, 0);
        return true;
    default:
        return false;
    }
}

// Returns whether the character was the edit's to handle (1 from WM_CHAR), whatever it did.
bool typed(HWND hwnd, EditState* st, WPARAM cp)
{
    switch (cp) {
    case 0x01:  // Ctrl+A
        select(hwnd, st, 0, text(hwnd).size());
        offer_primary_selection(hwnd, st);
        return true;
    case 0x03:  // Ctrl+C
        SendMessageA(hwnd, WM_COPY, 0, 0);
        return true;
    case 0x08:  // Backspace
        delete_char(hwnd, st, true);
        return true;
    case 0x16:  // Ctrl+V
        SendMessageA(hwnd, WM_PASTE, 0, 0);
        return true;
    case 0x1A:  // Ctrl+Z
        SendMessageA(hwnd, WM_UNDO, 0, 0);
        return true;
    case 0x18:  // Ctrl+X
        SendMessageA(hwnd, WM_CUT, 0, 0);
        return true;
    case '\t':
    case '\r':
        return true;  // a single line takes neither; in a dialog they went to the dialog already
    default:
        break;
    }
    if (cp < 0x20 || cp == 0x7F)
        return false;
    if ((style_of(hwnd) & ES_NUMBER) && (cp < '0' || cp > '9')) {
        MessageBeep(0);
        return true;
    }
    std::string utf8 = encode_code_point(cp);
    if (utf8.empty())
        return false;
    replace_selection(hwnd, st, utf8, true);
    return true;
}

void start_caret(HWND hwnd, EditState* st)
{
    measure(hwnd, st);
    CreateCaret(hwnd, nullptr, dpi_scale(1), st->line_height);
    place_caret(hwnd, st);
    ShowCaret(hwnd);
    start_text_input_at_caret(hwnd, st);
}

void set_focus(HWND hwnd, EditState* st, bool focused)
{
    st->focused = focused;
    if (focused) {
        start_caret(hwnd, st);
    } else {
        if (st->dragging && GetCapture() == hwnd)
            ReleaseCapture();
        st->dragging = false;
        DestroyCaret();
        stop_text_input();
    }
    InvalidateRect(hwnd, nullptr, FALSE);
    notify(hwnd, focused ? EN_SETFOCUS : EN_KILLFOCUS);
}

LRESULT get_text(HWND hwnd, WPARAM size, LPARAM buffer)
{
    auto* out = reinterpret_cast<char*>(buffer);
    if (!out || size == 0)
        return 0;
    std::string part = cut_to(text(hwnd), size - 1);
    part.copy(out, part.size());
    out[part.size()] = '\0';
    return static_cast<LRESULT>(part.size());
}

LRESULT get_sel(EditState* st, WPARAM start, LPARAM end)
{
    if (auto* p = reinterpret_cast<DWORD*>(start))
        *p = static_cast<DWORD>(st->sel_lo());
    if (auto* p = reinterpret_cast<DWORD*>(end))
        *p = static_cast<DWORD>(st->sel_hi());
    if (st->sel_hi() > 0xFFFF)
        return -1;
    return MAKELONG(st->sel_lo(), st->sel_hi());
}

void set_sel(HWND hwnd, EditState* st, WPARAM wParam, LPARAM lParam)
{
    auto start = static_cast<long long>(static_cast<int>(wParam));
    auto end = static_cast<long long>(static_cast<int>(lParam));
    const auto length = static_cast<long long>(text(hwnd).size());
    if (start == -1) {
        // -1 as the start removes the selection and leaves the caret where it is.
        select(hwnd, st, st->caret, st->caret);
        return;
    }
    auto clamp = [&](long long v) { return static_cast<std::size_t>(v < 0 || v > length ? length : v); };
    select(hwnd, st, clamp(start), clamp(end));
}

// The client coordinates of the caret before the character at index; -1 past the last one.
LRESULT pos_from_char(HWND hwnd, EditState* st, WPARAM index)
{
    if (index >= text(hwnd).size())
        return -1;
    int x = line_origin(hwnd, st) + extent_at(hwnd, st, floor_stop(hwnd, st, index));
    int y = text_top(hwnd, st);
    return static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y))));
}

// The caret stop nearest a client point, on line 0; both words 65535 outside the client area.
LRESULT char_from_pos(HWND hwnd, EditState* st, LPARAM where)
{
    int x = GET_X_LPARAM(where), y = GET_Y_LPARAM(where);
    RECT client{};
    GetClientRect(hwnd, &client);
    if (x < client.left || x >= client.right || y < client.top || y >= client.bottom)
        return static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(0xFFFF, 0xFFFF)));
    std::size_t pos = position_at(hwnd, st, x);
    return static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(std::min<std::size_t>(pos, 0xFFFF)), 0)));
}

// A character masks the text and makes the field a password field; 0 shows the text again. The
// rules of a password (no copying, nothing offered as the primary selection) follow the style.
void set_password_char(HWND hwnd, EditState* st, unsigned long ch)
{
    Wnd* w = wnd_from_handle(hwnd);
    if (ch != 0 && encode_code_point(ch).empty())
        return;
    if (ch != 0)
        st->password_char = ch;
    w->style = ch ? (w->style | ES_PASSWORD) : (w->style & ~static_cast<DWORD>(ES_PASSWORD));
    st->extents_valid = false;
    scroll_caret_into_view(hwnd, st);
    redraw(hwnd, st);
}

}  // namespace

LRESULT CALLBACK edit_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* st = state_of<EditState>(hwnd);
    if (!st)
        return 0;
    LRESULT result = 0;
    if (msg == WM_SETFONT) {
        font_message(hwnd, msg, wParam, lParam, result);
        st->extents_valid = false;
        // The scroll offset was in the old font's pixels.
        scroll_caret_into_view(hwnd, st);
        if (st->focused)
            start_caret(hwnd, st);
        return 0;
    }
    if (font_message(hwnd, msg, wParam, lParam, result))
        return result;

    switch (msg) {
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        paint(hwnd, st);
        return 0;
    case WM_SIZE:
        scroll_caret_into_view(hwnd, st);
        redraw(hwnd, st);
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;

    case WM_SETTEXT: {
        const std::string removed = a11y::listening() ? text(hwnd) : std::string();
        text(hwnd) = lParam ? reinterpret_cast<const char*>(lParam) : "";
        const std::size_t old_anchor = st->anchor, old_caret = st->caret;
        st->anchor = st->caret = 0;
        tell_text_change(hwnd, 0, removed, text(hwnd));
        tell_moved(hwnd, st, old_anchor, old_caret);
        st->scroll = 0;
        st->modified = false;
        st->undo = UndoRecord{};
        text_changed(hwnd, st, false);
        return TRUE;
    }
    case WM_GETTEXT:
        return get_text(hwnd, wParam, lParam);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(text(hwnd).size());

    case WM_SETFOCUS:
        set_focus(hwnd, st, true);
        return 0;
    case WM_KILLFOCUS:
        set_focus(hwnd, st, false);
        return 0;

    case WM_KEYDOWN:
        if (key_down(hwnd, st, wParam))
            return 0;
        if ((wParam == VK_RETURN || wParam == VK_ESCAPE || wParam == VK_TAB) && (style_of(hwnd) & WS_CHILD))
            return 1;
        break;
    case WM_CHAR:
        return typed(hwnd, st, wParam) ? 1 : 0;

    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        if (!IsWindow(hwnd))
            return 0;
        std::size_t pos = position_at(hwnd, st, GET_X_LPARAM(lParam));
        if (msg == WM_LBUTTONDBLCLK) {
            std::size_t from = 0, to = 0;
            word_at(text(hwnd), pos, from, to);
            select(hwnd, st, from, to);
        } else {
            select(hwnd, st, (wParam & MK_SHIFT) ? st->anchor : pos, pos);
        }
        st->dragging = true;
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (st->dragging && GetCapture() == hwnd)
            select(hwnd, st, st->anchor, position_at(hwnd, st, GET_X_LPARAM(lParam)));
        return 0;
    case WM_LBUTTONUP:
        if (st->dragging) {
            st->dragging = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
            offer_primary_selection(hwnd, st);
        }
        return 0;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != hwnd)
            st->dragging = false;
        return 0;
    case WM_MBUTTONUP: {
        // The desktop's primary selection goes in where the middle button was released; one
        // that cannot be read leaves even the caret where it was.
        std::optional<std::string> primary = primary_selection();
        if (!primary) {
            paste(hwnd, st, primary);
            return 0;
        }
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        if (!IsWindow(hwnd))
            return 0;
        std::size_t pos = position_at(hwnd, st, GET_X_LPARAM(lParam));
        select(hwnd, st, pos, pos);
        paste(hwnd, st, primary);
        return 0;
    }

    case WM_CONTEXTMENU:
        show_context_menu(hwnd, st, lParam);
        return 0;

    case WM_CUT:
        // A password cannot be copied, so cutting it would only lose it.
        if (style_of(hwnd) & (ES_READONLY | ES_PASSWORD))
            return 0;
        copy(hwnd, st);
        erase_selection(hwnd, st);
        return 0;
    case WM_COPY:
        copy(hwnd, st);
        return 0;
    case WM_PASTE:
        paste(hwnd, st, clipboard_text());
        return 0;
    case WM_CLEAR:
        if (!(style_of(hwnd) & ES_READONLY))
            erase_selection(hwnd, st);
        return 0;

    case EM_GETSEL:
        return get_sel(st, wParam, lParam);
    case EM_SETSEL:
        set_sel(hwnd, st, wParam, lParam);
        return 0;
    case EM_POSFROMCHAR:
        return pos_from_char(hwnd, st, wParam);
    case EM_CHARFROMPOS:
        return char_from_pos(hwnd, st, lParam);
    case EM_REPLACESEL:
        replace_selection(hwnd, st, lParam ? reinterpret_cast<const char*>(lParam) : "", false, wParam != 0);
        return 0;
    case EM_SCROLLCARET:
        scroll_caret_into_view(hwnd, st);
        redraw(hwnd, st);
        return TRUE;
    case EM_GETMODIFY:
        return st->modified ? TRUE : FALSE;
    case EM_SETMODIFY:
        st->modified = wParam != 0;
        return 0;
    case EM_LIMITTEXT:
        st->limit = wParam == 0 || wParam > kNoLimit ? kNoLimit : wParam;
        return 0;
    case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(st->limit);
    case EM_SETREADONLY:
        if (Wnd* w = wnd_from_handle(hwnd)) {
            w->style = wParam ? (w->style | ES_READONLY) : (w->style & ~static_cast<DWORD>(ES_READONLY));
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return TRUE;
    case EM_SETPASSWORDCHAR:
        set_password_char(hwnd, st, static_cast<unsigned long>(wParam));
        return 0;
    case EM_GETPASSWORDCHAR:
        return (style_of(hwnd) & ES_PASSWORD) ? static_cast<LRESULT>(st->password_char) : 0;
    case EM_GETLINECOUNT:
        return 1;
    case EM_CANUNDO:
        return st->undo.valid ? TRUE : FALSE;
    case EM_UNDO:
    case WM_UNDO:
        return undo(hwnd, st) ? TRUE : FALSE;

    case WM_DESTROY:
        if (st->focused) {
            st->focused = false;
            DestroyCaret();
            stop_text_input();
        }
        break;
    case WM_NCDESTROY:
        // Nothing of what was typed outlives the control, in the window or in the undo record.
        std::fill(text(hwnd).begin(), text(hwnd).end(), '\0');
        text(hwnd).clear();
        std::fill(st->undo.removed.begin(), st->undo.removed.end(), '\0');
        st->undo = UndoRecord{};
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace win32::ctl