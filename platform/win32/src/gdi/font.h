// Fonts through fontconfig and FreeType: a face at one pixel size, with its metrics and a cache
// of rendered (grey-scale) glyphs.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "win32/windows.h"

namespace win32::gdi {

struct Glyph {
    int left = 0;  // bitmap offset from the pen position
    int top = 0;   // rows above the baseline
    int width = 0;
    int height = 0;
    int advance = 0;                     // whole pixels
    std::vector<std::uint8_t> coverage;  // width*height, 0..255
};

class SizedFace {
public:
    virtual ~SizedFace() = default;
    const std::string& face_name() const { return face_name_; }  // as the caller asked for it
    int ascent = 0;
    int descent = 0;
    int height = 0;
    int internal_leading = 0;
    int external_leading = 0;
    int ave_char_width = 0;
    int max_char_width = 0;
    int weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
    bool strike_out = false;
    bool fixed_pitch = false;

    virtual const Glyph& glyph(char32_t cp) = 0;
    int advance(char32_t cp) { return glyph(cp).advance; }

protected:
    std::string face_name_;
};

// The face for a logical font whose height is already in pixels (negative: character height,
// positive: cell height, zero: the default size at dpi). Null only when no font at all is
// installed. Cached: the same request gives the same object.
SizedFace* realize_font(const LOGFONTA& font, int dpi);

}  // namespace win32::gdi
