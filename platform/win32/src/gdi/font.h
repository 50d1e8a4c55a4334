// Fonts through fontconfig and FreeType: a face at one pixel size, with its metrics, the glyphs'
// advances and a cache of rendered (grey-scale) glyphs. Measuring text needs only the advances, so
// a glyph is rendered the first time it is drawn, not when it is measured.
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

// A glyph of one of the faces a font draws with: face 0 is the font's own, the others are the
// installed faces it falls back to for characters it lacks.
struct GlyphRef {
    int face = 0;
    unsigned index = 0;
    bool operator==(const GlyphRef& o) const { return face == o.face && index == o.index; }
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

    // The glyph that draws cp on its own, from the font or from a fallback face.
    virtual GlyphRef resolve(char32_t cp) = 0;
    // The face that has cp: 0 when the font has it, a fallback that has it, or -1 for none.
    virtual int face_with(char32_t cp) = 0;
    virtual bool has_char(int face, char32_t cp) = 0;
    // The glyph rendered; its advance is advance_at's.
    virtual const Glyph& glyph_at(GlyphRef ref) = 0;
    // The advance in whole pixels, as the light hinter loads the glyph, without rendering it.
    virtual int advance_at(GlyphRef ref) = 0;
    // How many glyphs have been rendered so far.
    virtual std::size_t rendered_glyphs() const = 0;
    // The FreeType face (an FT_Face) behind a face number, for the shaper; null when none.
    virtual void* freetype_face(int face) = 0;
    virtual std::string file_of(int face) const = 0;
    int pixel_size = 0;  // the em, in pixels
    bool emboldened = false;  // bold drawn from a regular face: each glyph one pixel wider

    const Glyph& glyph(char32_t cp) { return glyph_at(resolve(cp)); }
    int advance(char32_t cp) { return advance_at(resolve(cp)); }

protected:
    std::string face_name_;
};

// The face for a logical font whose height is already in pixels (negative: character height,
// positive: cell height, zero: the default size at dpi). Null only when no font at all is
// installed. Cached: the same request gives the same object.
SizedFace* realize_font(const LOGFONTA& font, int dpi);

}  // namespace win32::gdi
