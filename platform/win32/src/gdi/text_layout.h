// One line of text laid out for drawing and editing: the text is cut into runs of one direction,
// one script and one face, each run is shaped (HarfBuzz, for scripts and sequences that need it)
// and the runs are put in visual order (FriBidi's levels). Positions in the text are byte offsets
// into the UTF-8 it was given; x is in pixels from the start of the line.
//
// Text that needs neither shaping nor reordering keeps the plain path: one glyph per character,
// the hinted advances, no kerning or ligatures, and neither library is loaded for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gdi/font.h"

namespace win32::gdi {

// True when the character only shows right after shaping or bidirectional reordering: marks,
// joiners, right-to-left and complex scripts, emoji sequences.
bool needs_shaping(char32_t cp);
bool needs_shaping(std::string_view utf8);

struct PlacedGlyph {
    GlyphRef glyph;
    std::int64_t pen = 0;  // 26.6 pixels from the start of the line
    int advance = 0;       // 26.6
    int x_offset = 0;      // 26.6, drawn this far right of the pen
    int y_offset = 0;      // 26.6, and this far above the baseline
    std::size_t cluster = 0;  // byte offset of the first character of its cluster
    int x() const;         // whole pixels: where its origin goes
};

struct VisualRun {
    std::size_t begin = 0, end = 0;  // bytes, logical
    bool rtl = false;
    bool shaped = false;  // through HarfBuzz; otherwise one glyph per character
    int face = 0;
    std::vector<PlacedGlyph> glyphs;  // left to right
};

// What the caret and the selection move over: a cluster is never split.
struct VisualCluster {
    std::size_t begin = 0, end = 0;  // bytes, logical
    int left = 0, right = 0;         // pixels
    bool rtl = false;
};

struct LayoutOptions {
    bool rtl_reading = false;  // the paragraph is right to left whatever its text
    int tab_width = 0;         // tabs advance to the next multiple of this (pixels); 0: a tab is a character
    const int* dx = nullptr;   // the caller's advances, one per byte: a cluster advances by its bytes' sum
};

class TextLine {
public:
    static TextLine lay_out(SizedFace& face, std::string_view utf8, const LayoutOptions& options = {});

    const std::vector<VisualRun>& runs() const { return runs_; }          // left to right
    const std::vector<VisualCluster>& clusters() const { return clusters_; }  // left to right
    int width() const { return width_; }
    std::size_t length() const { return length_; }
    bool rtl_paragraph() const { return rtl_paragraph_; }

    // Where the caret may stand, as ascending byte offsets, 0 and the length included.
    std::vector<std::size_t> caret_stops() const;
    // The caret's x before the cluster that starts at offset (at the length: after the last one).
    int x_of(std::size_t offset) const;
    // The caret stop nearest a click at x: the near edge of the cluster under it.
    std::size_t offset_at(int x) const;
    // The pieces of the line that show the bytes [begin, end), left to right.
    std::vector<RECT> range_rects(std::size_t begin, std::size_t end, int top, int bottom) const;
    // Extents per byte as GetTextExtentExPoint gives them: each byte of a cluster gets the width
    // of the clusters before it in logical order and its own.
    std::vector<int> logical_extents() const;

private:
    std::vector<VisualRun> runs_;
    std::vector<VisualCluster> clusters_;
    int width_ = 0;
    std::size_t length_ = 0;
    bool rtl_paragraph_ = false;
};

// A test seam: while set, text output appends every glyph it draws here.
struct DrawnGlyph {
    std::string file;  // the face's font file
    int pixel_size = 0;
    unsigned index = 0;
    int x = 0, y = 0;  // device pixels of the glyph's origin
    int advance = 0;   // 26.6
    int x_offset = 0, y_offset = 0;
    std::size_t cluster = 0;
    bool rtl = false;
};
void set_glyph_recorder(std::vector<DrawnGlyph>* out);
void record_glyph(SizedFace& face, const PlacedGlyph& g, int x, int y, bool rtl);

// Whether the shaping libraries could be loaded (they are loaded on first use).
bool shaping_available();

}  // namespace win32::gdi
