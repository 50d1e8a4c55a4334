// A clip region: a set of disjoint rectangles. DCs clip by it; update regions arrive as lists of
// possibly overlapping rectangles and are made disjoint here.
#pragma once

#include <vector>

#include "win32/types.h"

namespace win32::gdi {

bool rect_empty(const RECT& r);
RECT rect_intersection(const RECT& a, const RECT& b);

class Region {
public:
    Region() = default;
    explicit Region(const RECT& r);
    static Region from_rects(const std::vector<RECT>& rects);

    void add(const RECT& r);
    void subtract(const RECT& r);
    void intersect(const RECT& r);
    void intersect(const Region& other);
    void offset(int dx, int dy);

    bool empty() const { return rects_.empty(); }
    bool contains(int x, int y) const;
    RECT bounds() const;
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int kind() const;
    const std::vector<RECT>& rects() const { return rects_; }

private:
    std::vector<RECT> rects_;
};

}  // namespace win32::gdi
