#include <algorithm>

#include "controls/edit_state.h"
#include "controls/edit_text.h"
#include "gdi/dc.h"
#include "gdi/measure_dc.h"

namespace win32::ctl::edit {

std::string& text(HWND hwnd)
{
    return wnd_from_handle(hwnd)->text;
}

std::string password_mask(HWND hwnd)
{
    if (!(style_of(hwnd) & ES_PASSWORD))
        return {};
    auto* st = state_of<EditState>(hwnd);
    std::string mask = st ? encode_code_point(st->password_char) : std::string{};
    return mask.empty() ? std::string{"*"} : mask;
}

int dpi_scale(int px)
{
    int dpi = static_cast<int>(GetDpiForSystem());
    return (px * (dpi > 0 ? dpi : 96) + 48) / 96;
}

void measure(HWND hwnd, EditState* st)
{
    HFONT font = font_of(hwnd);
    std::string mask = password_mask(hwnd);
    const bool rtl = rtl_reading(hwnd);
    if (st->extents_valid && st->extents_font == font && st->extents_mask == mask && st->extents_rtl == rtl)
        return;
    const std::string& s = text(hwnd);
    MeasureDc dc(font);
    st->extents.assign(s.size(), 0);
    st->line.reset();
    st->stops.clear();
    gdi::SizedFace* face = nullptr;
    if (mask.empty() && dc.get() && (rtl || gdi::needs_shaping(s)))
        if (gdi::Dc* measuring = gdi::dc_from_handle(dc.get()))
            face = gdi::dc_font(*measuring);
    SIZE size{};
    int fit = 0;
    if (face) {
        // Laid out as TextOut lays it out, so that what is measured is what is drawn.
        gdi::LayoutOptions options;
        options.rtl_reading = rtl;
        auto line = std::make_shared<gdi::TextLine>(gdi::TextLine::lay_out(*face, s, options));
        st->extents = line->logical_extents();
        st->stops = line->caret_stops();
        st->line = std::move(line);
    } else if (!mask.empty()) {
        // Every character shows as one mask, whatever its bytes.
        SIZE star{};
        if (dc.get())
            GetTextExtentPoint32A(dc.get(), mask.data(), static_cast<int>(mask.size()), &star);
        int x = 0;
        for (std::size_t i = 0; i < s.size();) {
            std::size_t end = next_char(s, i);
            x += star.cx;
            std::fill(st->extents.begin() + static_cast<std::ptrdiff_t>(i),
                      st->extents.begin() + static_cast<std::ptrdiff_t>(end), x);
            i = end;
        }
    } else if (!dc.get() || !GetTextExtentExPointA(dc.get(), s.data(), static_cast<int>(s.size()), 0, &fit,
                                                   st->extents.data(), &size)) {
        std::fill(st->extents.begin(), st->extents.end(), 0);
    }
    TEXTMETRICA tm{};
    st->line_height = dc.get() && GetTextMetricsA(dc.get(), &tm) ? tm.tmHeight : dpi_scale(16);
    st->extents_font = font;
    st->extents_mask = std::move(mask);
    st->extents_rtl = rtl;
    st->extents_valid = true;
}

int shown_width(HWND hwnd, const std::string& s)
{
    MeasureDc dc(font_of(hwnd));
    if (!dc.get())
        return -1;
    std::string shown;
    if (std::string mask = password_mask(hwnd); !mask.empty()) {
        for (std::size_t i = 0; i < s.size(); i = next_char(s, i))
            shown += mask;
    } else {
        shown = s;
    }
    SIZE size{};
    if (!GetTextExtentPoint32A(dc.get(), shown.data(), static_cast<int>(shown.size()), &size))
        return -1;
    return size.cx;
}

int extent_at(HWND hwnd, EditState* st, std::size_t pos)
{
    measure(hwnd, st);
    if (st->line)
        return st->line->x_of(pos);
    if (pos == 0 || st->extents.empty())
        return 0;
    return st->extents[std::min(pos, st->extents.size()) - 1];
}

int text_width(HWND hwnd, EditState* st)
{
    measure(hwnd, st);
    return st->line ? st->line->width() : extent_at(hwnd, st, text(hwnd).size());
}

std::size_t next_stop(HWND hwnd, EditState* st, std::size_t pos)
{
    measure(hwnd, st);
    if (!st->line)
        return next_char(text(hwnd), pos);
    auto it = std::upper_bound(st->stops.begin(), st->stops.end(), pos);
    return it == st->stops.end() ? text(hwnd).size() : *it;
}

std::size_t prev_stop(HWND hwnd, EditState* st, std::size_t pos)
{
    measure(hwnd, st);
    if (!st->line)
        return prev_char(text(hwnd), pos);
    auto it = std::lower_bound(st->stops.begin(), st->stops.end(), pos);
    return it == st->stops.begin() ? 0 : *std::prev(it);
}

std::size_t floor_stop(HWND hwnd, EditState* st, std::size_t pos)
{
    const std::string& s = text(hwnd);
    pos = floor_boundary(s, pos);
    measure(hwnd, st);
    if (!st->line)
        return pos;
    auto it = std::upper_bound(st->stops.begin(), st->stops.end(), pos);
    return it == st->stops.begin() ? 0 : *std::prev(it);
}

std::string cut_to_cluster(HWND hwnd, const std::string& s, std::size_t max_bytes)
{
    std::string cut = cut_to(s, max_bytes);
    if (cut.size() == s.size() || !gdi::needs_shaping(s) || !password_mask(hwnd).empty())
        return cut;
    MeasureDc dc(font_of(hwnd));
    gdi::Dc* measuring = dc.get() ? gdi::dc_from_handle(dc.get()) : nullptr;
    gdi::SizedFace* face = measuring ? gdi::dc_font(*measuring) : nullptr;
    if (!face)
        return cut;
    gdi::LayoutOptions options;
    options.rtl_reading = rtl_reading(hwnd);
    std::vector<std::size_t> stops = gdi::TextLine::lay_out(*face, s, options).caret_stops();
    auto it = std::upper_bound(stops.begin(), stops.end(), cut.size());
    return s.substr(0, it == stops.begin() ? 0 : *std::prev(it));
}

RECT text_rect(HWND hwnd)
{
    RECT rc{};
    GetClientRect(hwnd, &rc);
    Wnd* w = wnd_from_handle(hwnd);
    int inset = dpi_scale(1);
    if ((w->style & WS_BORDER) || (w->ex_style & WS_EX_CLIENTEDGE))
        inset += dpi_scale(2);
    InflateRect(&rc, -inset, -inset);
    if (rc.right < rc.left)
        rc.right = rc.left;
    if (rc.bottom < rc.top)
        rc.bottom = rc.top;
    return rc;
}

bool rtl_reading(HWND hwnd)
{
    Wnd* w = wnd_from_handle(hwnd);
    return w && (w->ex_style & WS_EX_RTLREADING);
}

int line_origin(HWND hwnd, EditState* st)
{
    RECT tr = text_rect(hwnd);
    Wnd* w = wnd_from_handle(hwnd);
    const bool right = w && ((w->style & ES_RIGHT) || (w->ex_style & WS_EX_RIGHT));
    const bool center = w && !right && (w->style & ES_CENTER);
    if (!right && !center)
        return tr.left - st->scroll;
    // The caret after the text keeps the last column inside the rectangle, as it does when the
    // text scrolls.
    int spare = (tr.right - tr.left - 1) - text_width(hwnd, st);
    if (spare <= 0)
        return tr.left - st->scroll;
    return tr.left + (right ? spare : spare / 2);
}

int text_top(HWND hwnd, EditState* st)
{
    RECT tr = text_rect(hwnd);
    measure(hwnd, st);
    int spare = (tr.bottom - tr.top) - st->line_height;
    return tr.top + (spare > 0 ? spare / 2 : 0);
}

std::size_t position_at(HWND hwnd, EditState* st, int x)
{
    const std::string& s = text(hwnd);
    measure(hwnd, st);
    int target = x - line_origin(hwnd, st);
    if (st->line)
        return st->line->offset_at(target);
    if (target <= 0 || s.empty())
        return 0;
    auto it = std::lower_bound(st->extents.begin(), st->extents.end(), target);
    if (it == st->extents.end())
        return s.size();
    std::size_t after = next_char(s, floor_boundary(s, static_cast<std::size_t>(it - st->extents.begin())));
    std::size_t before = prev_char(s, after);
    int left = extent_at(hwnd, st, before), right = extent_at(hwnd, st, after);
    return target - left < right - target ? before : after;
}

void scroll_caret_into_view(HWND hwnd, EditState* st)
{
    RECT tr = text_rect(hwnd);
    int width = tr.right - tr.left;
    int caret_x = extent_at(hwnd, st, st->caret);
    int total = text_width(hwnd, st);
    if (caret_x < st->scroll)
        st->scroll = std::max(0, caret_x - width / 4);
    else if (caret_x > st->scroll + width - 1)
        st->scroll = caret_x - width + 1;
    // Never leave empty room at the right while text is scrolled out at the left.
    if (st->scroll > 0 && total - st->scroll < width - 1)
        st->scroll = std::max(0, total - width + 1);
}

POINT caret_point(HWND hwnd, EditState* st)
{
    return POINT{line_origin(hwnd, st) + extent_at(hwnd, st, st->caret), text_top(hwnd, st)};
}

void place_caret(HWND hwnd, EditState* st)
{
    if (!st->focused)
        return;
    POINT p = caret_point(hwnd, st);
    SetCaretPos(p.x, p.y);
}

}  // namespace win32::ctl::edit
