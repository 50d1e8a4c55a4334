// The predefined "Static" class: labels and icons. It never takes the focus.
#include "accessibility/accessibility.h"
#include "controls/control_util.h"
#include "gdi/style_painter.h"

namespace win32::ctl {

namespace {

#define STN_CLICKED 0

struct StaticState : Wnd::Extension {
    HICON icon = nullptr;
};

DWORD kind_of(HWND hwnd)
{
    return style_of(hwnd) & SS_TYPEMASK;
}

void paint(HWND hwnd, StaticState* st)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    RECT rc{};
    GetClientRect(hwnd, &rc);
    if (HFONT font = font_of(hwnd))
        SelectObject(dc, font);
    HBRUSH brush = parent_brush(hwnd, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE);
    if (kind_of(hwnd) == SS_ICON) {
        // Text is drawn over a background the painter fills itself; an icon is not.
        FillRect(dc, &rc, brush);
        if (st->icon)
            DrawIcon(dc, 0, 0, st->icon);
    } else {
        style::paint_static_text(dc, rc, text_of(hwnd), style_of(hwnd), enabled(hwnd));
    }
    EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT CALLBACK static_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* st = state_of<StaticState>(hwnd);
    if (!st)
        return 0;
    LRESULT result = 0;
    if (font_message(hwnd, msg, wParam, lParam, result))
        return result;
    switch (msg) {
    case WM_NCHITTEST:
        if (!(style_of(hwnd) & SS_NOTIFY))
            return HTTRANSPARENT;
        break;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        paint(hwnd, st);
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        a11y::name_changed(hwnd);
        return r;
    }
    case STM_SETICON: {
        HICON old = st->icon;
        st->icon = reinterpret_cast<HICON>(wParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
        return reinterpret_cast<LRESULT>(st->icon);
    case WM_LBUTTONUP:
        if (style_of(hwnd) & SS_NOTIFY)
            notify_parent(hwnd, STN_CLICKED);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace win32::ctl
