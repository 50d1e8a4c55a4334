// Painting the Edit control: only the part of the text in view is drawn.
#include <algorithm>

#include "controls/edit_state.h"
#include "controls/edit_text.h"
#include "gdi/style_painter.h"

namespace win32::ctl::edit {

namespace {

void draw_run(HDC dc, int x, int y, const std::string& s, std::size_t from, std::size_t to, const std::string& mask)
{
    if (to <= from)
        return;
    if (mask.empty()) {
        TextOutA(dc, x, y, s.data() + from, static_cast<int>(to - from));
        return;
    }
    std::string stars;
    for (std::size_t i = from; i < to; i = next_char(s, i))
        stars += mask;
    TextOutA(dc, x, y, stars.data(), static_cast<int>(stars.size()));
}

}  // namespace

void paint(HWND hwnd, EditState* st)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    Wnd* w = wnd_from_handle(hwnd);
    RECT rc{};
    GetClientRect(hwnd, &rc);
    if (HFONT font = font_of(hwnd))
        SelectObject(dc, font);
    bool on = enabled(hwnd);
    bool read_only = w->style & ES_READONLY;
    HBRUSH brush = parent_brush(hwnd, dc, (on && !read_only) ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC,
                                (on && !read_only) ? COLOR_WINDOW : COLOR_BTNFACE);
    if ((w->style & WS_BORDER) || (w->ex_style & WS_EX_CLIENTEDGE)) {
        // The frame's two rings and the fill inside them cover the whole control.
        style::paint_edit_frame(dc, rc, on);
        if (read_only && on) {
            RECT inner = rc;
            InflateRect(&inner, -dpi_scale(2), -dpi_scale(2));
            FillRect(dc, &inner, brush);
        }
    } else {
        FillRect(dc, &rc, brush);
    }
    if (!on)
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));

    RECT tr = text_rect(hwnd);
    IntersectClipRect(dc, tr.left, tr.top, tr.right, tr.bottom);
    SetBkMode(dc, TRANSPARENT);
    const std::string password = password_mask(hwnd);
    const std::string& s = w->text;
    bool show_selection = st->has_selection() && (st->focused || (w->style & ES_NOHIDESEL));
    measure(hwnd, st);
    if (st->line) {
        // Shaped text is drawn as one line, since its glyphs depend on their neighbours; a
        // selection of mixed directions can be several pieces, each drawn over in its colours.
        int x0 = line_origin(hwnd, st);
        int y = text_top(hwnd, st);
        const UINT reading = rtl_reading(hwnd) ? ETO_RTLREADING : 0;
        ExtTextOutA(dc, x0, y, reading, nullptr, s.data(), static_cast<UINT>(s.size()), nullptr);
        if (show_selection) {
            COLORREF old = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            for (RECT band : st->line->range_rects(st->sel_lo(), st->sel_hi(), y, y + st->line_height)) {
                OffsetRect(&band, x0, 0);
                FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
                ExtTextOutA(dc, x0, y, ETO_CLIPPED | reading, &band, s.data(), static_cast<UINT>(s.size()), nullptr);
            }
            SetTextColor(dc, old);
        }
        EndPaint(hwnd, &ps);
        return;
    }
    // Only the visible part is drawn, so a long text costs no more than a short one.
    std::size_t first = position_at(hwnd, st, tr.left);
    first = prev_char(s, first);
    std::size_t last = next_char(s, position_at(hwnd, st, tr.right));
    int y = text_top(hwnd, st);
    const int x0 = line_origin(hwnd, st);
    auto x_of = [&](std::size_t pos) { return x0 + extent_at(hwnd, st, pos); };
    if (!show_selection) {
        draw_run(dc, x_of(first), y, s, first, last, password);
    } else {
        std::size_t lo = std::clamp(st->sel_lo(), first, last), hi = std::clamp(st->sel_hi(), first, last);
        draw_run(dc, x_of(first), y, s, first, lo, password);
        RECT band{x_of(lo), y, x_of(hi), y + st->line_height};
        FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
        COLORREF old = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        draw_run(dc, x_of(lo), y, s, lo, hi, password);
        SetTextColor(dc, old);
        draw_run(dc, x_of(hi), y, s, hi, last, password);
    }
    EndPaint(hwnd, &ps);
}

}  // namespace win32::ctl::edit
