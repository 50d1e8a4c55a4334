#include "gdi/raster.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace win32::gdi {

Canvas::Canvas(const display::PixelBuffer& buffer, const Region& clip) : buffer_(buffer), clip_(clip)
{
    if (!buffer_.pixels)
        clip_ = Region{};
    clip_.intersect(RECT{0, 0, buffer_.width, buffer_.height});
}

void Canvas::note(const RECT& r)
{
    if (rect_empty(r))
        return;
    if (rect_empty(damage_)) {
        damage_ = r;
        return;
    }
    damage_.left = std::min(damage_.left, r.left);
    damage_.top = std::min(damage_.top, r.top);
    damage_.right = std::max(damage_.right, r.right);
    damage_.bottom = std::max(damage_.bottom, r.bottom);
}

void Canvas::fill(const RECT& target, std::uint32_t pixel)
{
    for (const RECT& c : clip_.rects()) {
        RECT r = rect_intersection(target, c);
        if (rect_empty(r))
            continue;
        // The first row filled, the others copied from it: the copy goes many pixels at a time.
        // The first row itself is a few pixels set and then copied onto the rest, doubling.
        std::uint32_t* first = buffer_.row(r.top) + r.left;
        std::size_t width = static_cast<std::size_t>(r.right - r.left);
        std::size_t done = std::min<std::size_t>(width, 8);
        std::fill(first, first + done, pixel);
        while (done < width) {
            const std::size_t n = std::min(done, width - done);
            std::memcpy(first + done, first, n * sizeof *first);
            done += n;
        }
        for (int y = r.top + 1; y < r.bottom; ++y) {
            if (width >= 8)
                std::memcpy(buffer_.row(y) + r.left, first, width * sizeof *first);
            else
                std::fill(buffer_.row(y) + r.left, buffer_.row(y) + r.right, pixel);
        }
        note(r);
    }
}

void Canvas::xor_fill(const RECT& target, std::uint32_t mask)
{
    for (const RECT& c : clip_.rects()) {
        RECT r = rect_intersection(target, c);
        if (rect_empty(r))
            continue;
        for (int y = r.top; y < r.bottom; ++y) {
            std::uint32_t* row = buffer_.row(y);
            for (int x = r.left; x < r.right; ++x)
                row[x] = (row[x] ^ mask) & 0x00FFFFFF;
        }
        note(r);
    }
}

void Canvas::set(int x, int y, std::uint32_t pixel)
{
    if (!visible(x, y))
        return;
    buffer_.row(y)[x] = pixel & 0x00FFFFFF;
    note(RECT{x, y, x + 1, y + 1});
}

void Canvas::xor_pixel(int x, int y, std::uint32_t mask)
{
    if (!visible(x, y))
        return;
    std::uint32_t& p = buffer_.row(y)[x];
    p = (p ^ mask) & 0x00FFFFFF;
    note(RECT{x, y, x + 1, y + 1});
}

bool Canvas::get(int x, int y, std::uint32_t& pixel) const
{
    if (!buffer_.pixels || x < 0 || y < 0 || x >= buffer_.width || y >= buffer_.height)
        return false;
    pixel = buffer_.row(y)[x] & 0x00FFFFFF;
    return true;
}

// (s * a + d * (255 - a) + 127) / 255 for each channel, red and blue side by side in one word:
// no lane can carry into the next, and (v + 1 + (v >> 8)) >> 8 is v / 255 for every v below 65535.
static inline std::uint32_t mix(std::uint32_t dst, std::uint32_t src, unsigned a)
{
    const unsigned na = 255 - a;
    std::uint32_t rb = (src & 0x00FF00FF) * a + (dst & 0x00FF00FF) * na + 0x007F007F;
    std::uint32_t g = ((src >> 8) & 0xFF) * a + ((dst >> 8) & 0xFF) * na + 0x7F;
    rb = ((rb + 0x00010001 + ((rb >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
    g = ((g + 1 + (g >> 8)) >> 8) & 0xFF;
    return rb | (g << 8);
}

namespace {

// Text is mostly one ink over one background, so the mix over that background is kept for
// each coverage: a pixel over it then costs a look-up, not a mix. Each value holds for the
// generation it was made in; a new ink or background starts a new one. A pixel or two over
// something else (where neighbouring glyphs touch) is mixed as it is, and only a run of them
// makes their colour the background.
struct BlendMemo {
    std::uint32_t ink = 0;
    std::uint32_t dst = 0;
    std::uint32_t generation = 0;
    unsigned misses = 0;
    std::uint32_t made_in[256] = {};
    std::uint32_t value[256] = {};

    void renew()
    {
        misses = 0;
        if (++generation == 0) {
            std::fill(std::begin(made_in), std::end(made_in), 0u);
            generation = 1;
        }
    }
    std::uint32_t over(std::uint32_t d, std::uint32_t pixel, unsigned a)
    {
        if (d != dst) {
            if (++misses < 4)
                return mix(d, pixel, a);
            dst = d;
            renew();
        }
        misses = 0;
        if (made_in[a] != generation) {
            value[a] = mix(d, pixel, a);
            made_in[a] = generation;
        }
        return value[a];
    }
};

thread_local BlendMemo t_blend_memo;

}  // namespace

void Canvas::blend(int x, int y, std::uint32_t pixel, unsigned coverage)
{
    if (coverage == 0 || !visible(x, y))
        return;
    std::uint32_t& dst = buffer_.row(y)[x];
    dst = coverage >= 255 ? (pixel & 0x00FFFFFF) : mix(dst, pixel, coverage);
    note(RECT{x, y, x + 1, y + 1});
}

void Canvas::blend_mask(int x0, int y0, int width, int height, const std::uint8_t* coverage, std::uint32_t pixel)
{
    if (!coverage || width <= 0 || height <= 0)
        return;
    const RECT box{x0, y0, x0 + width, y0 + height};
    const std::uint32_t solid = pixel & 0x00FFFFFF;
    BlendMemo& memo = t_blend_memo;
    if (memo.ink != pixel || memo.generation == 0) {
        memo.ink = pixel;
        memo.renew();
    }
    for (const RECT& c : clip_.rects()) {
        RECT r = rect_intersection(box, c);
        if (rect_empty(r))
            continue;
        // What changed: the bounds of the pixels with any coverage.
        RECT changed{r.right, r.bottom, r.left, r.top};
        for (int y = r.top; y < r.bottom; ++y) {
            const std::uint8_t* src = coverage + static_cast<std::size_t>(y - y0) * width;
            std::uint32_t* row = buffer_.row(y);
            int first = r.right, last = r.left;
            for (int x = r.left; x < r.right; ++x) {
                unsigned a = src[x - x0];
                if (a == 0)
                    continue;
                row[x] = a >= 255 ? solid : memo.over(row[x], pixel, a);
                first = std::min(first, x);
                last = x + 1;
            }
            if (first < last) {
                changed.left = std::min<LONG>(changed.left, first);
                changed.right = std::max<LONG>(changed.right, last);
                changed.top = std::min<LONG>(changed.top, y);
                changed.bottom = y + 1;
            }
        }
        note(changed);
    }
}

void Canvas::draw_argb(int x0, int y0, int width, int height, const std::uint32_t* argb)
{
    if (!argb || width <= 0 || height <= 0)
        return;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            std::uint32_t p = argb[static_cast<std::size_t>(j) * width + i];
            blend(x0 + i, y0 + j, p, p >> 24);
        }
}

}  // namespace win32::gdi
