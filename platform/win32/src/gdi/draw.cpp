// Fills, frames, lines and pixels.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gdi/dc.h"

using namespace win32;
using namespace win32::gdi;

namespace {

// A brush handle, or a system colour index plus one in its place, as FillRect allows.
bool brush_pixel(HBRUSH brush, std::uint32_t& pixel)
{
    auto value = reinterpret_cast<std::uintptr_t>(brush);
    if (value >= 1 && value <= 31) {
        pixel = to_pixel(GetSysColor(static_cast<int>(value) - 1));
        return true;
    }
    const Object* o = object_of_kind(brush, ObjectKind::Brush);
    if (!o || o->hollow)
        return false;
    pixel = to_pixel(o->color);
    return true;
}

RECT normalized(RECT r)
{
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

// Pen patterns in pixels: on, off.
bool pen_dot_on(int style, int step)
{
    switch (style) {
    case PS_DOT:
        return (step % 2) == 0;
    case PS_DASH:
        return (step % 8) < 6;
    default:
        return true;
    }
}

void frame(Canvas& c, const RECT& r, int thickness, std::uint32_t pixel)
{
    int t = std::max(1, thickness);
    c.fill(RECT{r.left, r.top, r.right, std::min(r.bottom, r.top + t)}, pixel);
    c.fill(RECT{r.left, std::max(r.top, r.bottom - t), r.right, r.bottom}, pixel);
    c.fill(RECT{r.left, r.top + t, std::min(r.right, r.left + t), r.bottom - t}, pixel);
    c.fill(RECT{std::max(r.left, r.right - t), r.top + t, r.right, r.bottom - t}, pixel);
}

}  // namespace

int FillRect(HDC handle, const RECT* rect, HBRUSH brush)
{
    Dc* dc = dc_from_handle(handle);
    std::uint32_t pixel = 0;
    if (!dc || !rect || !brush_pixel(brush, pixel))
        return 0;
    Painter p(*dc);
    if (p.ok())
        p.canvas().fill(to_device(*dc, *rect), pixel);
    return 1;
}

int FrameRect(HDC handle, const RECT* rect, HBRUSH brush)
{
    Dc* dc = dc_from_handle(handle);
    std::uint32_t pixel = 0;
    if (!dc || !rect || !brush_pixel(brush, pixel))
        return 0;
    RECT r = to_device(*dc, *rect);
    if (rect_empty(r))
        return 1;
    Painter p(*dc);
    if (p.ok())
        frame(p.canvas(), r, 1, pixel);
    return 1;
}

BOOL InvertRect(HDC handle, const RECT* rect)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc || !rect)
        return FALSE;
    Painter p(*dc);
    if (p.ok())
        p.canvas().xor_fill(to_device(*dc, *rect), 0x00FFFFFF);
    return TRUE;
}

BOOL DrawFocusRect(HDC handle, const RECT* rect)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc || !rect)
        return FALSE;
    RECT r = to_device(*dc, *rect);
    if (rect_empty(r))
        return TRUE;
    Painter p(*dc);
    if (!p.ok())
        return TRUE;
    // Every other pixel of the border, inverted, so a second call takes it away again.
    auto dot = [&](int x, int y) {
        if (((x - r.left) + (y - r.top)) % 2 == 0)
            p.canvas().xor_pixel(x, y, 0x00FFFFFF);
    };
    for (int x = r.left; x < r.right; ++x) {
        dot(x, r.top);
        if (r.bottom - 1 > r.top)
            dot(x, r.bottom - 1);
    }
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        dot(r.left, y);
        if (r.right - 1 > r.left)
            dot(r.right - 1, y);
    }
    return TRUE;
}

BOOL Rectangle(HDC handle, int left, int top, int right, int bottom)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc)
        return FALSE;
    RECT r = normalized(to_device(*dc, RECT{left, top, right, bottom}));
    Painter p(*dc);
    if (!p.ok())
        return TRUE;
    const Object* pen = dc_pen(*dc);
    const Object* brush = dc_brush(*dc);
    int t = pen && !pen->hollow ? pen->pen_width : 0;
    if (brush && !brush->hollow)
        p.canvas().fill(RECT{r.left + t, r.top + t, r.right - t, r.bottom - t}, to_pixel(brush->color));
    if (t > 0)
        frame(p.canvas(), r, t, to_pixel(pen->color));
    return TRUE;
}

BOOL MoveToEx(HDC handle, int x, int y, LPPOINT previous)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc)
        return FALSE;
    if (previous)
        *previous = dc->state.position;
    dc->state.position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC handle, int x, int y)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc)
        return FALSE;
    POINT a = to_device(*dc, dc->state.position.x, dc->state.position.y);
    POINT b = to_device(*dc, x, y);
    dc->state.position = POINT{x, y};
    const Object* pen = dc_pen(*dc);
    if (!pen || pen->hollow)
        return TRUE;
    Painter p(*dc);
    if (!p.ok())
        return TRUE;
    std::uint32_t on = to_pixel(pen->color);
    std::uint32_t gap = to_pixel(dc->state.bk_color);
    bool fill_gaps = dc->state.bk_mode == OPAQUE;
    int width = pen->pen_width;
    int half = (width - 1) / 2;

    // Only the part of the line near the clip is walked, so a far-off end point costs nothing.
    RECT near = p.canvas().clip().bounds();
    if (rect_empty(near))
        return TRUE;
    near = RECT{near.left - width - 1, near.top - width - 1, near.right + width + 1, near.bottom + width + 1};
    double ddx = static_cast<double>(b.x) - a.x, ddy = static_cast<double>(b.y) - a.y;
    double t0 = 0, t1 = 1;
    auto limit = [&](double p, double q) {
        if (p == 0)
            return q >= 0;
        double r = q / p;
        if (p < 0) {
            if (r > t1)
                return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0)
                return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    if (!limit(-ddx, a.x - near.left) || !limit(ddx, near.right - a.x) || !limit(-ddy, a.y - near.top) ||
        !limit(ddy, near.bottom - a.y))
        return TRUE;
    long long length =
        std::max(std::llabs(static_cast<long long>(b.x) - a.x), std::llabs(static_cast<long long>(b.y) - a.y));
    long long first = static_cast<long long>(t0 * length);
    long long last = std::min(length, static_cast<long long>(t1 * length) + 2);

    // Bresenham; the end point is not drawn, so joined lines do not draw their corner twice.
    long long dx = std::llabs(static_cast<long long>(b.x) - a.x), sx = a.x < b.x ? 1 : -1;
    long long dy = -std::llabs(static_cast<long long>(b.y) - a.y), sy = a.y < b.y ? 1 : -1;
    long long err = dx + dy;
    long long px = a.x, py = a.y;
    if (first > 0) {
        // Start where the line comes near, keeping the pattern's phase.
        px = a.x + static_cast<long long>(std::llround(ddx * first / length));
        py = a.y + static_cast<long long>(std::llround(ddy * first / length));
        dx = std::llabs(b.x - px);
        dy = -std::llabs(b.y - py);
        err = dx + dy;
    }
    for (long long step = first; step < last && (px != b.x || py != b.y); ++step) {
        bool dot = pen_dot_on(pen->pen_style, static_cast<int>(step % 8));
        if (dot || fill_gaps) {
            std::uint32_t pixel = dot ? on : gap;
            int x = static_cast<int>(px), y = static_cast<int>(py);
            if (width == 1)
                p.canvas().set(x, y, pixel);
            else
                p.canvas().fill(RECT{x - half, y - half, x - half + width, y - half + width}, pixel);
        }
        long long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            px += sx;
        }
        if (e2 <= dx) {
            err += dx;
            py += sy;
        }
    }
    return TRUE;
}

COLORREF SetPixel(HDC handle, int x, int y, COLORREF color)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc)
        return CLR_INVALID;
    POINT d = to_device(*dc, x, y);
    Painter p(*dc);
    if (!p.ok() || !p.canvas().visible(d.x, d.y))
        return CLR_INVALID;
    p.canvas().set(d.x, d.y, to_pixel(color));
    return color & 0x00FFFFFF;
}

COLORREF GetPixel(HDC handle, int x, int y)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc)
        return CLR_INVALID;
    POINT d = to_device(*dc, x, y);
    Painter p(*dc);
    std::uint32_t pixel = 0;
    if (!p.ok() || !p.canvas().visible(d.x, d.y) || !p.canvas().get(d.x, d.y, pixel))
        return CLR_INVALID;
    return to_colorref(pixel);
}

BOOL PatBlt(HDC handle, int x, int y, int width, int height, DWORD rop)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc)
        return FALSE;
    RECT r = normalized(to_device(*dc, RECT{x, y, x + width, y + height}));
    const Object* brush = dc_brush(*dc);
    std::uint32_t pattern = brush && !brush->hollow ? to_pixel(brush->color) : 0;
    if ((rop == PATCOPY || rop == PATINVERT) && (!brush || brush->hollow))
        return TRUE;  // a hollow brush paints nothing
    Painter p(*dc);
    if (!p.ok())
        return TRUE;
    switch (rop) {
    case PATCOPY:
        p.canvas().fill(r, pattern);
        break;
    case PATINVERT:
        p.canvas().xor_fill(r, pattern);
        break;
    case DSTINVERT:
        p.canvas().xor_fill(r, 0x00FFFFFF);
        break;
    case BLACKNESS:
        p.canvas().fill(r, 0);
        break;
    case WHITENESS:
        p.canvas().fill(r, 0x00FFFFFF);
        break;
    default:
        return FALSE;
    }
    return TRUE;
}
