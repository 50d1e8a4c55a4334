#include "gdi/style_painter.h"

#include <algorithm>
#include <string>

namespace win32::style {
namespace {

int text_length(std::string_view text)
{
    return static_cast<int>(text.size());
}

RECT inset(RECT r, int d)
{
    return RECT{r.left + d, r.top + d, r.right - d, r.bottom - d};
}

void draw_text(HDC dc, const RECT& rect, std::string_view text, UINT format, bool enabled, COLORREF ink)
{
    if (!enabled) {
        draw_disabled_text(dc, rect, text, format);
        return;
    }
    int mode = SetBkMode(dc, TRANSPARENT);
    COLORREF old = SetTextColor(dc, ink);
    RECT r = rect;
    DrawTextA(dc, text.data(), text_length(text), &r, format);
    SetTextColor(dc, old);
    SetBkMode(dc, mode);
}

int line_height(HDC dc)
{
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    return tm.tmHeight;
}

}  // namespace

int scale(HDC dc, int pixels_at_96)
{
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    if (dpi <= 0)
        dpi = 96;
    return (pixels_at_96 * dpi + 48) / 96;
}

void draw_disabled_text(HDC dc, const RECT& rect, std::string_view text, UINT format)
{
    int mode = SetBkMode(dc, TRANSPARENT);
    COLORREF old = SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    RECT shadow{rect.left + 1, rect.top + 1, rect.right + 1, rect.bottom + 1};
    DrawTextA(dc, text.data(), text_length(text), &shadow, format);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    RECT r = rect;
    DrawTextA(dc, text.data(), text_length(text), &r, format);
    SetTextColor(dc, old);
    SetBkMode(dc, mode);
}

void paint_push_button(HDC dc, const RECT& rect, std::string_view text, const PushButtonState& state)
{
    RECT r = rect;
    if (state.is_default) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        r = inset(r, 1);
    }
    if (state.pressed) {
        // The classic pressed button: a flat shadow frame around the face.
        FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
        RECT face = inset(r, 1);
        FillRect(dc, &face, GetSysColorBrush(COLOR_BTNFACE));
    } else {
        DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH);
    }
    RECT label = inset(r, 2);
    if (state.pressed) {
        label.left += 1;
        label.top += 1;
        label.right += 1;
        label.bottom += 1;
    }
    draw_text(dc, label, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE, state.enabled, GetSysColor(COLOR_BTNTEXT));
    if (state.focused) {
        RECT focus = inset(r, scale(dc, 3));
        DrawFocusRect(dc, &focus);
    }
}

RECT check_box_rect(HDC dc, const RECT& rect)
{
    int side = scale(dc, 13);
    int top = rect.top + (rect.bottom - rect.top - side) / 2;
    return RECT{rect.left, top, rect.left + side, top + side};
}

static UINT check_text_format(HDC dc, const RECT& area, std::string_view text)
{
    SIZE size{};
    GetTextExtentPoint32A(dc, text.data(), text_length(text), &size);
    bool one_line = size.cx <= area.right - area.left || area.bottom - area.top < 2 * line_height(dc);
    return one_line ? (DT_LEFT | DT_VCENTER | DT_SINGLELINE) : (DT_LEFT | DT_WORDBREAK);
}

static RECT check_text_area(HDC dc, const RECT& rect)
{
    RECT box = check_box_rect(dc, rect);
    return RECT{box.right + scale(dc, 4), rect.top, rect.right, rect.bottom};
}

RECT check_box_text_rect(HDC dc, const RECT& rect, std::string_view text)
{
    RECT area = check_text_area(dc, rect);
    UINT format = check_text_format(dc, area, text);
    RECT calc = area;
    DrawTextA(dc, text.data(), text_length(text), &calc, format | DT_CALCRECT);
    int h = calc.bottom - calc.top;
    int top = (format & DT_VCENTER) ? area.top + (area.bottom - area.top - h) / 2 : area.top;
    RECT r{area.left - 1, top - 1, std::min(area.left + (calc.right - calc.left) + 1, rect.right), top + h + 1};
    r.top = std::max(r.top, rect.top);
    r.bottom = std::min(r.bottom, rect.bottom);
    return r;
}

void paint_check_box(HDC dc, const RECT& rect, std::string_view text, const CheckBoxState& state)
{
    RECT all = rect;
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    RECT box = check_box_rect(dc, rect);
    UINT flags = DFCS_BUTTONCHECK;
    if (state.checked)
        flags |= DFCS_CHECKED;
    if (state.pressed)
        flags |= DFCS_PUSHED;
    if (!state.enabled)
        flags |= DFCS_INACTIVE;
    DrawFrameControl(dc, &box, DFC_BUTTON, flags);
    RECT area = check_text_area(dc, rect);
    draw_text(dc, area, text, check_text_format(dc, area, text), state.enabled, GetSysColor(COLOR_BTNTEXT));
    if (state.focused && !text.empty()) {
        RECT focus = check_box_text_rect(dc, rect, text);
        DrawFocusRect(dc, &focus);
    }
}

void paint_group_box(HDC dc, const RECT& rect, std::string_view text, bool enabled)
{
    int h = line_height(dc);
    RECT frame{rect.left, rect.top + h / 2, rect.right, rect.bottom};
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (text.empty())
        return;
    int pad = scale(dc, 2);
    RECT caption{rect.left + scale(dc, 8), rect.top, rect.right - scale(dc, 8), rect.top + h};
    RECT calc = caption;
    DrawTextA(dc, text.data(), text_length(text), &calc, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
    RECT gap{caption.left - pad, rect.top, std::min(calc.right + pad, caption.right), rect.top + h};
    FillRect(dc, &gap, GetSysColorBrush(COLOR_BTNFACE));
    draw_text(dc, caption, text, DT_LEFT | DT_SINGLELINE, enabled, GetSysColor(COLOR_WINDOWTEXT));
}

RECT paint_edit_frame(HDC dc, const RECT& rect, bool enabled)
{
    RECT r = rect;
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    FillRect(dc, &r, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    return r;
}

void paint_static_text(HDC dc, const RECT& rect, std::string_view text, DWORD style, bool enabled)
{
    RECT all = rect;
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    UINT format = DT_EXPANDTABS;
    switch (style & SS_TYPEMASK) {
    case SS_CENTER:
        format |= DT_CENTER | DT_WORDBREAK;
        break;
    case SS_RIGHT:
        format |= DT_RIGHT | DT_WORDBREAK;
        break;
    case SS_LEFTNOWORDWRAP:
        format |= DT_LEFT;
        break;
    case SS_SIMPLE:
        format |= DT_LEFT | DT_SINGLELINE;
        break;
    default:
        format |= DT_LEFT | DT_WORDBREAK;
        break;
    }
    if (style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    draw_text(dc, rect, text, format, enabled, GetSysColor(COLOR_WINDOWTEXT));
}

}  // namespace win32::style
