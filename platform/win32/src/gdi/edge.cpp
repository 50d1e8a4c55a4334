// Three-dimensional edges and the frame controls built from them.
#include <algorithm>

#include "gdi/dc.h"

using namespace win32;
using namespace win32::gdi;

namespace {

struct Ring {
    std::uint32_t top_left;
    std::uint32_t bottom_right;
};

std::uint32_t sys(int index)
{
    return to_pixel(GetSysColor(index));
}

// Draws one ring one pixel wide along the chosen sides and moves those sides inwards. The
// bottom and right lines run the full length, so they own the two corners they share with the
// top and left lines.
void ring(Canvas& c, RECT& r, UINT sides, const Ring& colors)
{
    if (sides & BF_TOP)
        c.fill(RECT{r.left, r.top, (sides & BF_RIGHT) ? r.right - 1 : r.right, r.top + 1}, colors.top_left);
    if (sides & BF_LEFT)
        c.fill(RECT{r.left, r.top, r.left + 1, (sides & BF_BOTTOM) ? r.bottom - 1 : r.bottom}, colors.top_left);
    if (sides & BF_RIGHT)
        c.fill(RECT{r.right - 1, r.top, r.right, r.bottom}, colors.bottom_right);
    if (sides & BF_BOTTOM)
        c.fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, colors.bottom_right);
}

void shrink(RECT& r, UINT sides)
{
    if (sides & BF_LEFT)
        ++r.left;
    if (sides & BF_TOP)
        ++r.top;
    if (sides & BF_RIGHT)
        --r.right;
    if (sides & BF_BOTTOM)
        --r.bottom;
}

// The classic tick: a three-pixel-high stroke down two steps and up four, 7 by 7 units.
void tick(Canvas& c, int x0, int y0, int unit, std::uint32_t pixel)
{
    static const int column_top[7] = {2, 3, 4, 3, 2, 1, 0};
    for (int i = 0; i < 7; ++i)
        c.fill(RECT{x0 + i * unit, y0 + column_top[i] * unit, x0 + (i + 1) * unit, y0 + (column_top[i] + 3) * unit},
               pixel);
}

}  // namespace

BOOL DrawEdge(HDC handle, LPRECT rect, UINT edge, UINT flags)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc || !rect)
        return FALSE;
    RECT r = to_device(*dc, *rect);
    UINT sides = flags & BF_RECT;

    Ring outer{}, inner{};
    if (flags & BF_MONO) {
        outer = {sys(COLOR_WINDOWFRAME), sys(COLOR_WINDOWFRAME)};
        inner = {sys(COLOR_WINDOW), sys(COLOR_WINDOW)};
    } else if (flags & BF_FLAT) {
        outer = {sys(COLOR_BTNSHADOW), sys(COLOR_BTNSHADOW)};
        inner = {sys(COLOR_BTNFACE), sys(COLOR_BTNFACE)};
    } else {
        bool soft = (flags & BF_SOFT) != 0;
        if (edge & BDR_RAISEDOUTER)
            outer = {sys(soft ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT), sys(COLOR_3DDKSHADOW)};
        else
            outer = {sys(soft ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW), sys(COLOR_BTNHIGHLIGHT)};
        if (edge & BDR_RAISEDINNER)
            inner = {sys(soft ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT), sys(COLOR_BTNSHADOW)};
        else
            inner = {sys(soft ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW), sys(COLOR_3DLIGHT)};
    }
    bool has_outer = (edge & BDR_OUTER) != 0;
    bool has_inner = (edge & BDR_INNER) != 0;

    {
        Painter p(*dc);
        RECT inside = r;
        if (p.ok()) {
            if (has_outer)
                ring(p.canvas(), inside, sides, outer);
        }
        if (has_outer)
            shrink(inside, sides);
        if (p.ok() && has_inner)
            ring(p.canvas(), inside, sides, inner);
        if (has_inner)
            shrink(inside, sides);
        if (p.ok() && (flags & BF_MIDDLE))
            p.canvas().fill(inside, sys((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE));
        r = inside;
    }
    if (flags & BF_ADJUST) {
        POINT o = to_device(*dc, 0, 0);
        *rect = RECT{r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y};
    }
    return TRUE;
}

BOOL DrawFrameControl(HDC handle, LPRECT rect, UINT type, UINT state)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc || !rect || type != DFC_BUTTON)
        return FALSE;
    UINT kind = state & 0xFF;
    if (kind == DFCS_BUTTONPUSH) {
        RECT r = *rect;
        if (state & DFCS_PUSHED)
            return DrawEdge(handle, &r, EDGE_SUNKEN, BF_RECT | BF_MIDDLE);
        return DrawEdge(handle, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_SOFT);
    }
    if (kind != DFCS_BUTTONCHECK)
        return FALSE;

    // A square as large as the smaller side, centred in the rectangle.
    int side = std::min(rect->right - rect->left, rect->bottom - rect->top);
    if (side <= 0)
        return TRUE;
    RECT box{rect->left + (rect->right - rect->left - side) / 2, rect->top + (rect->bottom - rect->top - side) / 2, 0,
             0};
    box.right = box.left + side;
    box.bottom = box.top + side;
    DrawEdge(handle, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    bool grey = (state & (DFCS_PUSHED | DFCS_INACTIVE)) != 0;
    RECT device = to_device(*dc, box);
    Painter p(*dc);
    if (!p.ok())
        return TRUE;
    p.canvas().fill(device, sys(grey ? COLOR_BTNFACE : COLOR_WINDOW));
    if (state & DFCS_CHECKED) {
        int inner = device.right - device.left;
        int unit = std::max(1, inner / 9);
        int x0 = device.left + (inner - 7 * unit) / 2;
        int y0 = device.top + (device.bottom - device.top - 7 * unit) / 2;
        tick(p.canvas(), x0, y0, unit, sys((state & DFCS_INACTIVE) ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT));
    }
    return TRUE;
}
