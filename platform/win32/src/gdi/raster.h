// Pixel primitives on a PixelBuffer, clipped by a region in the buffer's own coordinates. They
// know nothing of windows or DCs, so they can be tested on a buffer a test owns.
#pragma once

#include <cstdint>

#include "display/display.h"
#include "gdi/region.h"

namespace win32::gdi {

// COLORREF is 0x00BBGGRR, pixels are 0x00RRGGBB.
inline std::uint32_t to_pixel(COLORREF c)
{
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF to_colorref(std::uint32_t p)
{
    return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

class Canvas {
public:
    // The clip is intersected with the buffer's bounds.
    Canvas(const display::PixelBuffer& buffer, const Region& clip);

    const display::PixelBuffer& buffer() const { return buffer_; }
    const Region& clip() const { return clip_; }
    bool visible(int x, int y) const { return clip_.contains(x, y); }

    void fill(const RECT& r, std::uint32_t pixel);
    void xor_fill(const RECT& r, std::uint32_t mask);
    void set(int x, int y, std::uint32_t pixel);
    // xor_fill of the one pixel at x, y.
    void xor_pixel(int x, int y, std::uint32_t mask);
    // False outside the buffer (not outside the clip: reading ignores it).
    bool get(int x, int y, std::uint32_t& pixel) const;
    // Blends pixel over the destination with coverage 0..255 (anti-aliased glyphs).
    void blend(int x, int y, std::uint32_t pixel, unsigned coverage);
    // Blends pixel through a width*height mask of coverages (a glyph) placed at x, y: the same as
    // blend() for each of its pixels, clipped once per rectangle of the clip.
    void blend_mask(int x, int y, int width, int height, const std::uint8_t* coverage, std::uint32_t pixel);
    // Draws 0xAARRGGBB pixels with their alpha.
    void draw_argb(int x, int y, int width, int height, const std::uint32_t* argb);

    // Bounding box of everything changed so far; empty when nothing was.
    RECT damage() const { return damage_; }

private:
    void note(const RECT& r);

    display::PixelBuffer buffer_;
    Region clip_;
    RECT damage_{0, 0, 0, 0};
};

}  // namespace win32::gdi
