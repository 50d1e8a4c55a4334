#include "gdi/region.h"

#include <algorithm>

#include "win32/wingdi.h"

namespace win32::gdi {

Region::Region(const RECT& r)
{
    if (!rect_empty(r))
        rects_.push_back(r);
}

Region Region::from_rects(const std::vector<RECT>& rects)
{
    Region region;
    for (const RECT& r : rects)
        region.add(r);
    return region;
}

void Region::add(const RECT& r)
{
    if (rect_empty(r))
        return;
    subtract(r);
    rects_.push_back(r);
}

void Region::subtract(const RECT& cut)
{
    if (rect_empty(cut))
        return;
    RectList out;
    for (const RECT& r : rects_) {
        RECT i = rect_intersection(r, cut);
        if (rect_empty(i)) {
            out.push_back(r);
            continue;
        }
        // Up to four pieces: the bands above and below the cut, then left and right of it.
        if (r.top < i.top)
            out.push_back(RECT{r.left, r.top, r.right, i.top});
        if (i.bottom < r.bottom)
            out.push_back(RECT{r.left, i.bottom, r.right, r.bottom});
        if (r.left < i.left)
            out.push_back(RECT{r.left, i.top, i.left, i.bottom});
        if (i.right < r.right)
            out.push_back(RECT{i.right, i.top, r.right, i.bottom});
    }
    rects_ = std::move(out);
}

void Region::intersect(const RECT& clip)
{
    RectList out;
    for (const RECT& r : rects_) {
        RECT i = rect_intersection(r, clip);
        if (!rect_empty(i))
            out.push_back(i);
    }
    rects_ = std::move(out);
}

void Region::intersect(const Region& other)
{
    RectList out;
    for (const RECT& a : rects_)
        for (const RECT& b : other.rects_) {
            RECT i = rect_intersection(a, b);
            if (!rect_empty(i))
                out.push_back(i);
        }
    rects_ = std::move(out);
}

void Region::offset(int dx, int dy)
{
    for (RECT& r : rects_) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

bool Region::contains(int x, int y) const
{
    for (const RECT& r : rects_)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}

RECT Region::bounds() const
{
    if (rects_.empty())
        return RECT{0, 0, 0, 0};
    RECT b = rects_.front();
    for (const RECT& r : rects_) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

int Region::kind() const
{
    if (rects_.empty())
        return NULLREGION;
    return rects_.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace win32::gdi
