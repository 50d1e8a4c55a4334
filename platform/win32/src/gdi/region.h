// A clip region: a set of disjoint rectangles. DCs clip by it; update regions arrive as lists of
// possibly overlapping rectangles and are made disjoint here.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "win32/types.h"

namespace win32::gdi {

// Inline: the pixel primitives ask them once per rectangle of the clip for every glyph.
inline bool rect_empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

inline RECT rect_intersection(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (rect_empty(r))
        return RECT{0, 0, 0, 0};
    return r;
}

// The rectangles of a region. Most regions are a few rectangles (a control's clip, a line of
// text's), so those are kept in place and only larger ones go to the heap.
class RectList {
public:
    const RECT* begin() const { return on_heap_ ? heap_.data() : small_; }
    const RECT* end() const { return begin() + size(); }
    RECT* begin() { return on_heap_ ? heap_.data() : small_; }
    RECT* end() { return begin() + size(); }
    std::size_t size() const { return on_heap_ ? heap_.size() : count_; }
    bool empty() const { return size() == 0; }
    const RECT& front() const { return *begin(); }
    const RECT& operator[](std::size_t i) const { return begin()[i]; }

    void push_back(const RECT& r)
    {
        if (on_heap_) {
            heap_.push_back(r);
        } else if (count_ < kInPlace) {
            small_[count_++] = r;
        } else {
            heap_.reserve(2 * kInPlace);
            heap_.assign(small_, small_ + count_);
            heap_.push_back(r);
            on_heap_ = true;
        }
    }
    void clear()
    {
        heap_.clear();
        on_heap_ = false;
        count_ = 0;
    }

private:
    static constexpr std::size_t kInPlace = 8;
    RECT small_[kInPlace];
    std::size_t count_ = 0;
    bool on_heap_ = false;
    std::vector<RECT> heap_;
};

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
    const RectList& rects() const { return rects_; }

private:
    RectList rects_;
};

}  // namespace win32::gdi
