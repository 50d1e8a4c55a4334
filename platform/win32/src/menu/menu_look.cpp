#include "menu/menu_look.h"

#include <algorithm>
#include <string>

#include "gdi/measure_dc.h"
#include "gdi/style_painter.h"

namespace win32::menu {

namespace {

// Sizes at 96 DPI.
constexpr int kFrame = 3;       // a two-pixel raised edge and one pixel of the menu colour
constexpr int kCheckColumn = 17;
constexpr int kRightMargin = 17;
constexpr int kTabGap = 12;     // between the text and its right-aligned part
constexpr int kSeparator = 9;
constexpr int kItemPadding = 4;

int px(int at_96)
{
    int dpi = static_cast<int>(GetDpiForSystem());
    return (at_96 * (dpi > 0 ? dpi : 96) + 48) / 96;
}

constexpr UINT kTextFormat = DT_SINGLELINE | DT_VCENTER;

// The text before the first tab, and what follows it (shown right-aligned).
std::pair<std::string, std::string> split(const std::string& text)
{
    std::size_t tab = text.find('\t');
    if (tab == std::string::npos)
        return {text, {}};
    return {text.substr(0, tab), text.substr(tab + 1)};
}

int text_width(HDC dc, const std::string& s)
{
    if (s.empty())
        return 0;
    RECT r{0, 0, 0, 0};
    DrawTextA(dc, s.data(), static_cast<int>(s.size()), &r, kTextFormat | DT_CALCRECT);
    return r.right - r.left;
}

void draw_label(HDC dc, const RECT& r, const std::string& s, UINT align, bool enabled, bool highlighted)
{
    if (s.empty())
        return;
    UINT format = kTextFormat | align;
    if (!enabled && !highlighted) {
        style::draw_disabled_text(dc, r, s, format);
        return;
    }
    COLORREF ink = !enabled ? GetSysColor(COLOR_GRAYTEXT)
                   : highlighted ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                 : GetSysColor(COLOR_MENUTEXT);
    COLORREF old = SetTextColor(dc, ink);
    int mode = SetBkMode(dc, TRANSPARENT);
    RECT box = r;
    DrawTextA(dc, s.data(), static_cast<int>(s.size()), &box, format);
    SetBkMode(dc, mode);
    SetTextColor(dc, old);
}

// The classic tick, seven pixels square at 96 DPI, centred in the box.
void draw_check(HDC dc, const RECT& box, COLORREF ink)
{
    static const char* const kRows[] = {
        "......X", ".....XX", "X...XXX", "XX.XXX.", "XXXXX..", ".XXX...", "..X....",
    };
    const int unit = std::max(1, px(1));
    const int side = 7 * unit;
    const int x0 = box.left + (box.right - box.left - side) / 2;
    const int y0 = box.top + (box.bottom - box.top - side) / 2;
    HBRUSH brush = CreateSolidBrush(ink);
    for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 7; ++col) {
            if (kRows[row][col] != 'X')
                continue;
            RECT dot{x0 + col * unit, y0 + row * unit, x0 + (col + 1) * unit, y0 + (row + 1) * unit};
            FillRect(dc, &dot, brush);
        }
    }
    DeleteObject(brush);
}

}  // namespace

HFONT menu_font()
{
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

Layout measure(const Menu& menu)
{
    MeasureDc dc(menu_font());
    HDC hdc = dc.get();
    TEXTMETRICA tm{};
    if (!hdc || !GetTextMetricsA(hdc, &tm))
        tm.tmHeight = px(13);
    const int frame = px(kFrame);
    const int item_height = std::max<int>(tm.tmHeight + px(kItemPadding), px(16));
    int label = 0, right = 0;
    for (const Item& item : menu.items) {
        if (item.separator() || !hdc)
            continue;
        auto [left_part, right_part] = split(item.text);
        label = std::max(label, text_width(hdc, left_part));
        right = std::max(right, text_width(hdc, right_part));
    }
    Layout out;
    out.check_width = px(kCheckColumn);
    out.right_margin = px(kRightMargin);
    int inner = out.check_width + label + (right ? px(kTabGap) + right : 0) + out.right_margin;
    out.width = 2 * frame + inner;
    int y = frame;
    for (const Item& item : menu.items) {
        int h = item.separator() ? px(kSeparator) : item_height;
        out.items.push_back(RECT{frame, y, frame + inner, y + h});
        y += h;
    }
    out.height = y + frame;
    return out;
}

int item_at(const Layout& layout, POINT client)
{
    for (std::size_t i = 0; i < layout.items.size(); ++i) {
        if (PtInRect(&layout.items[i], client))
            return static_cast<int>(i);
    }
    return -1;
}

void paint(HDC dc, const Menu& menu, const Layout& layout, int highlighted)
{
    RECT all{0, 0, layout.width, layout.height};
    FillRect(dc, &all, GetSysColorBrush(COLOR_MENU));
    DrawEdge(dc, &all, EDGE_RAISED, BF_RECT);
    SelectObject(dc, menu_font());
    for (std::size_t i = 0; i < menu.items.size() && i < layout.items.size(); ++i) {
        const Item& item = menu.items[i];
        const RECT& r = layout.items[i];
        if (item.separator()) {
            int mid = (r.top + r.bottom) / 2 - 1;
            RECT line{r.left + px(1), mid, r.right - px(1), mid + 2};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
            continue;
        }
        const bool lit = static_cast<int>(i) == highlighted;
        const bool enabled = !(item.flags & (MF_GRAYED | MF_DISABLED));
        if (lit)
            FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        if (item.flags & MF_CHECKED) {
            RECT box{r.left, r.top, r.left + layout.check_width, r.bottom};
            COLORREF ink = !enabled ? GetSysColor(COLOR_GRAYTEXT)
                           : lit    ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                    : GetSysColor(COLOR_MENUTEXT);
            draw_check(dc, box, ink);
        }
        auto [left_part, right_part] = split(item.text);
        RECT text{r.left + layout.check_width, r.top, r.right - layout.right_margin, r.bottom};
        draw_label(dc, text, left_part, DT_LEFT, enabled, lit);
        draw_label(dc, text, right_part, DT_RIGHT, enabled, lit);
    }
}

POINT place(int x, int y, int width, int height, UINT flags)
{
    if (flags & TPM_RIGHTALIGN)
        x -= width;
    else if (flags & TPM_CENTERALIGN)
        x -= width / 2;
    if (flags & TPM_BOTTOMALIGN)
        y -= height;
    else if (flags & TPM_VCENTERALIGN)
        y -= height / 2;

    RECT area{};
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0))
        return POINT{x, y};
    // Past an edge it opens the other way from the point, as far as that fits; then it is kept in.
    if (x + width > area.right && !(flags & (TPM_RIGHTALIGN | TPM_CENTERALIGN)))
        x -= width;
    else if (x < area.left && (flags & TPM_RIGHTALIGN))
        x += width;
    if (y + height > area.bottom && !(flags & (TPM_BOTTOMALIGN | TPM_VCENTERALIGN)))
        y -= height;
    else if (y < area.top && (flags & TPM_BOTTOMALIGN))
        y += height;
    x = std::max<int>(area.left, std::min<int>(x, area.right - width));
    y = std::max<int>(area.top, std::min<int>(y, area.bottom - height));
    return POINT{x, y};
}

}  // namespace win32::menu
