// Text output and measurement. Text is UTF-8; widths are whole pixels from the hinted advances.
// Text that needs shaping or reordering is laid out by TextLine; the rest keeps the plain path.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "gdi/dc.h"
#include "gdi/text_layout.h"
#include "gdi/utf8.h"
#include "text/utf.h"

using namespace win32;
using namespace win32::gdi;

namespace {

struct Char {
    char32_t cp;
    bool underline = false;
    std::size_t offset = 0;  // in the caller's text
};

std::string_view text_of(LPCSTR text, int length)
{
    if (!text || length == 0)
        return {};
    if (length < 0)
        return std::string_view(text);
    return std::string_view(text, static_cast<std::size_t>(length));
}

int advance_of(SizedFace& face, char32_t cp)
{
    return face.advance(cp);
}

// Draws glyphs along a baseline; returns the pen position after the last one. With
// tabs_as_spaces, a tab is drawn as a plain space (its advance, given, is the tab's).
int draw_glyphs(Canvas& canvas, SizedFace& face, int x, int baseline, const std::vector<Char>& chars,
                std::uint32_t pixel, const std::vector<int>* advances, bool tabs_as_spaces = false)
{
    int thickness = std::max(1, face.height / 20);
    int underline_y = baseline + std::max(1, face.descent / 3);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const Char c = tabs_as_spaces && chars[i].cp == U'\t' ? Char{U' '} : chars[i];
        GlyphRef ref = face.resolve(c.cp);
        const Glyph& g = face.glyph_at(ref);
        canvas.blend_mask(x + g.left, baseline - g.top, g.width, g.height, g.coverage.data(), pixel);
        int adv = advances ? (*advances)[i] : g.advance;
        PlacedGlyph placed;
        placed.glyph = ref;
        placed.advance = adv * 64;
        placed.cluster = c.offset;
        record_glyph(face, placed, x, baseline, false);
        if (c.underline || face.underline)
            canvas.fill(RECT{x, underline_y, x + adv, underline_y + thickness}, pixel);
        if (face.strike_out) {
            int sy = baseline - face.ascent / 3;
            canvas.fill(RECT{x, sy, x + adv, sy + thickness}, pixel);
        }
        // Caller-given advances can add up past the int range; far off the surface, the pen
        // stays far off.
        x = static_cast<int>(std::clamp(static_cast<long long>(x) + adv, -(1LL << 29), 1LL << 29));
    }
    return x;
}

// Draws a laid-out line with its start at x; underlined, when given, marks bytes to underline, and
// origin gives each byte's offset in the caller's text when the line's text is not the caller's.
void draw_line(Canvas& canvas, SizedFace& face, const TextLine& line, int x, int baseline, std::uint32_t pixel,
               const std::vector<bool>* underlined, const std::vector<std::size_t>* origin)
{
    for (const VisualRun& run : line.runs())
        for (const PlacedGlyph& placed : run.glyphs) {
            const Glyph& g = face.glyph_at(placed.glyph);
            int ox = x + placed.x();
            int oy = baseline - ((placed.y_offset + 32) >> 6);
            canvas.blend_mask(ox + g.left, oy - g.top, g.width, g.height, g.coverage.data(), pixel);
            PlacedGlyph seen = placed;
            if (origin && seen.cluster < origin->size())
                seen.cluster = (*origin)[seen.cluster];
            record_glyph(face, seen, ox, oy, run.rtl);
        }
    int thickness = std::max(1, face.height / 20);
    int underline_y = baseline + std::max(1, face.descent / 3);
    int strike_y = baseline - face.ascent / 3;
    for (const VisualCluster& c : line.clusters()) {
        bool marked = underlined && c.begin < underlined->size() && (*underlined)[c.begin];
        if (face.underline || marked)
            canvas.fill(RECT{x + c.left, underline_y, x + c.right, underline_y + thickness}, pixel);
        if (face.strike_out)
            canvas.fill(RECT{x + c.left, strike_y, x + c.right, strike_y + thickness}, pixel);
    }
}

template <class Chars>
int width_of(SizedFace& face, const Chars& chars)
{
    int w = 0;
    for (const auto& c : chars)
        w += advance_of(face, c.cp);
    return w;
}

// Restricts the DC's clip for the duration of one call.
class ScopedClip {
public:
    ScopedClip(Dc& dc, const RECT* device_rect) : dc_(dc), saved_(dc.state.clip)
    {
        if (device_rect)
            dc_.state.clip.intersect(*device_rect);
    }
    ~ScopedClip() { dc_.state.clip = saved_; }

private:
    Dc& dc_;
    Region saved_;
};

BOOL text_out(Dc& dc, int x, int y, UINT options, const RECT* rect, std::string_view text, const INT* dx)
{
    SizedFace* face = dc_font(dc);
    if (!face)
        return FALSE;
    std::optional<TextLine> shaped;
    std::vector<Char> chars;
    std::vector<int> advances;
    int width = 0;
    if ((options & ETO_RTLREADING) || needs_shaping(text)) {
        LayoutOptions layout;
        layout.rtl_reading = (options & ETO_RTLREADING) != 0;
        layout.dx = dx;
        shaped = TextLine::lay_out(*face, text, layout);
        width = shaped->width();
    } else {
        long long total = 0;
        const std::vector<CodePoint> cps = decode_utf8(text);
        chars.reserve(cps.size());
        if (dx)
            advances.reserve(cps.size());
        for (const CodePoint& c : cps) {
            chars.push_back(Char{c.cp, false, c.offset});
            if (dx) {
                // One entry per byte: a character advances by the sum of its bytes' entries.
                long long sum = 0;
                for (std::size_t k = 0; k < c.length; ++k)
                    sum += dx[c.offset + k];
                advances.push_back(static_cast<int>(std::clamp(sum, -(1LL << 20), 1LL << 20)));
                total += advances.back();
            }
        }
        if (dx)
            width = static_cast<int>(std::clamp(total, -(1LL << 28), 1LL << 28));
        else
            width = width_of(*face, chars);
    }

    RECT device_rect{};
    if (rect)
        device_rect = to_device(dc, *rect);
    ScopedClip clip(dc, (rect && (options & ETO_CLIPPED)) ? &device_rect : nullptr);
    Painter p(dc);
    if (!p.ok())
        return TRUE;
    if (rect && (options & ETO_OPAQUE))
        p.canvas().fill(device_rect, to_pixel(dc.state.bk_color));
    POINT at = to_device(dc, x, y);
    if (dc.state.bk_mode == OPAQUE)
        p.canvas().fill(RECT{at.x, at.y, at.x + width, at.y + face->height}, to_pixel(dc.state.bk_color));
    std::uint32_t ink = to_pixel(dc.state.text_color);
    if (shaped)
        draw_line(p.canvas(), *face, *shaped, at.x, at.y + face->ascent, ink, nullptr, nullptr);
    else
        draw_glyphs(p.canvas(), *face, at.x, at.y + face->ascent, chars, ink, dx ? &advances : nullptr);
    return TRUE;
}

// ---- DrawText layout ----------------------------------------------------------------------

struct Line {
    std::vector<Char> chars;
    std::vector<int> advances;  // tabs expanded
    int width = 0;
    // Lines that need shaping or reordering are laid out from their text as a whole.
    bool shaped = false;
    std::string utf8;
    std::vector<bool> underlined;  // per byte of utf8
    std::vector<std::size_t> offsets;  // of each character in utf8
    bool rtl = false;  // a line of a right-to-left paragraph, whatever its own text
};

bool needs_layout(const std::vector<Char>& chars, UINT format)
{
    if (format & DT_RTLREADING)
        return true;
    for (const Char& c : chars)
        if (needs_shaping(c.cp))
            return true;
    return false;
}

LayoutOptions layout_options(SizedFace& face, UINT format, bool rtl)
{
    LayoutOptions options;
    options.rtl_reading = rtl || (format & DT_RTLREADING) != 0;
    if (format & DT_EXPANDTABS)
        options.tab_width = std::max(1, face.ave_char_width * 8);
    return options;
}

// The width of chars[begin, end) laid out as one piece of text.
std::string utf8_of(const std::vector<Char>& chars, std::size_t begin, std::size_t end)
{
    std::string text;
    for (std::size_t i = begin; i < end; ++i)
        append_utf8(text, chars[i].cp);
    return text;
}

int shaped_width(SizedFace& face, const std::vector<Char>& chars, std::size_t begin, std::size_t end, UINT format,
                 bool rtl)
{
    return TextLine::lay_out(face, utf8_of(chars, begin, end), layout_options(face, format, rtl)).width();
}

std::vector<std::vector<Char>> paragraphs(std::string_view text, UINT format)
{
    std::vector<std::vector<Char>> out(1);
    std::vector<CodePoint> cps = decode_utf8(text);
    out.back().reserve(cps.size());
    bool prefix = !(format & DT_NOPREFIX);
    bool single = (format & DT_SINGLELINE) != 0;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        char32_t cp = cps[i].cp;
        if (cp == U'\r' || cp == U'\n') {
            if (cp == U'\r' && i + 1 < cps.size() && cps[i + 1].cp == U'\n')
                ++i;
            if (!single)
                out.emplace_back();
            continue;
        }
        if (prefix && cp == U'&') {
            if (i + 1 >= cps.size())
                continue;  // a lone trailing '&' shows nothing
            ++i;
            char32_t next = cps[i].cp;
            out.back().push_back(Char{next, next != U'&' && !(format & DT_HIDEPREFIX), cps[i].offset});
            continue;
        }
        out.back().push_back(Char{cp, false, cps[i].offset});
    }
    return out;
}

void measure(SizedFace& face, Line& line, UINT format)
{
    if (line.shaped) {
        line.utf8.clear();
        line.underlined.clear();
        line.offsets.clear();
        for (const Char& c : line.chars) {
            line.offsets.push_back(line.utf8.size());
            append_utf8(line.utf8, c.cp);
            line.underlined.resize(line.utf8.size(), c.underline);
        }
        line.width = TextLine::lay_out(face, line.utf8, layout_options(face, format, line.rtl)).width();
        return;
    }
    int tab = std::max(1, face.ave_char_width * 8);
    line.advances.clear();
    line.advances.reserve(line.chars.size());
    line.width = 0;
    for (const Char& c : line.chars) {
        int a = 0;
        if (c.cp == U'\t' && (format & DT_EXPANDTABS))
            a = tab - (line.width % tab);
        else
            a = advance_of(face, c.cp);
        line.advances.push_back(a);
        line.width += a;
    }
}

std::vector<Line> layout(SizedFace& face, std::string_view text, UINT format, int max_width)
{
    std::vector<Line> lines;
    bool wrap = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
    std::vector<std::vector<Char>> paras = paragraphs(text, format);
    lines.reserve(paras.size());
    for (auto& para : paras) {
        bool shaped = needs_layout(para, format);
        if (!wrap) {
            Line l;
            l.shaped = shaped;
            l.chars = std::move(para);
            measure(face, l, format);
            lines.push_back(std::move(l));
            continue;
        }
        // Every line of a wrapped paragraph keeps the paragraph's direction.
        bool rtl = shaped && TextLine::lay_out(face, utf8_of(para, 0, para.size()), layout_options(face, format, false))
                                 .rtl_paragraph();
        std::size_t start = 0;
        do {
            // Take words while they fit; a word wider than the line stands alone on it.
            std::size_t end = start;
            std::size_t best = start;
            int w = 0;
            while (end < para.size()) {
                std::size_t word_end = end;
                while (word_end < para.size() && para[word_end].cp == U' ')
                    ++word_end;
                while (word_end < para.size() && para[word_end].cp != U' ')
                    ++word_end;
                int ww = 0;
                if (shaped)
                    ww = shaped_width(face, para, end, word_end, format, rtl);
                else
                    for (std::size_t k = end; k < word_end; ++k)
                        ww += advance_of(face, para[k].cp);
                if (best != start && w + ww > max_width)
                    break;
                w += ww;
                end = best = word_end;
            }
            Line l;
            l.shaped = shaped;
            l.rtl = rtl;
            l.chars.assign(para.begin() + static_cast<std::ptrdiff_t>(start),
                           para.begin() + static_cast<std::ptrdiff_t>(best));
            while (!l.chars.empty() && l.chars.back().cp == U' ')
                l.chars.pop_back();
            measure(face, l, format);
            lines.push_back(std::move(l));
            start = best;
            while (start < para.size() && para[start].cp == U' ')
                ++start;
        } while (start < para.size());
    }
    return lines;
}

// Shortens a line that does not fit and ends it with "...".
void end_with_ellipsis(SizedFace& face, Line& line, UINT format, int max_width)
{
    if (line.width <= max_width)
        return;
    const Char dot{U'.'};
    int dots = 3 * advance_of(face, U'.');
    if (line.shaped) {
        // Cut at a caret stop, so that no cluster loses a part of itself. The full line's
        // extents say where to start; shaping the shorter text can only change that a little.
        TextLine full = TextLine::lay_out(face, line.utf8, layout_options(face, format, line.rtl));
        std::vector<std::size_t> stops = full.caret_stops();
        std::vector<int> extents = full.logical_extents();
        std::size_t s = stops.size() - 1;
        while (s > 0 && extents[stops[s] - 1] + dots > max_width)
            --s;
        std::vector<Char> all = line.chars;
        std::vector<std::size_t> offsets = line.offsets;
        for (++s; s-- > 0;) {
            line.chars.clear();
            for (std::size_t i = 0; i < all.size() && offsets[i] < stops[s]; ++i)
                line.chars.push_back(all[i]);
            for (int i = 0; i < 3; ++i)
                line.chars.push_back(dot);
            measure(face, line, format);
            if (line.width <= max_width)
                return;
        }
        return;
    }
    while (!line.chars.empty() && line.width + dots > max_width) {
        line.width -= line.advances.back();
        line.chars.pop_back();
        line.advances.pop_back();
    }
    for (int i = 0; i < 3; ++i)
        line.chars.push_back(dot);
    measure(face, line, format);
}

}  // namespace

BOOL TextOutA(HDC handle, int x, int y, LPCSTR text, int length)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc || length < 0 || (!text && length > 0))
        return FALSE;
    return text_out(*dc, x, y, 0, nullptr, text_of(text, length), nullptr);
}

BOOL ExtTextOutA(HDC handle, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length, const INT* dx)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc || (!text && length > 0))
        return FALSE;
    return text_out(*dc, x, y, options, rect, text_of(text, static_cast<int>(length)), dx);
}

int DrawTextA(HDC handle, LPCSTR text, int length, LPRECT rect, UINT format)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc || !rect || (!text && length != 0))
        return 0;
    SizedFace* face = dc_font(*dc);
    if (!face)
        return 0;
    std::string_view s = text_of(text, length);
    // Far-off coordinates are brought in range, so that no arithmetic below can overflow.
    auto clamp = [](LONG v) { return std::clamp<LONG>(v, -(1 << 28), 1 << 28); };
    const RECT box{clamp(rect->left), clamp(rect->top), clamp(rect->right), clamp(rect->bottom)};
    std::vector<Line> lines = layout(*face, s, format, box.right - box.left);
    if (format & DT_END_ELLIPSIS)
        for (Line& l : lines)
            end_with_ellipsis(*face, l, format, box.right - box.left);
    int line_height = face->height;
    int total = line_height * static_cast<int>(lines.size());
    int max_width = 0;
    for (const Line& l : lines)
        max_width = std::max(max_width, l.width);

    int top = box.top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = box.top + (box.bottom - box.top - line_height) / 2;
        else if (format & DT_BOTTOM)
            top = box.bottom - line_height;
    }
    int result = (format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)) ? top - box.top + total : total;

    if (format & DT_CALCRECT) {
        rect->right = box.left + max_width;
        rect->bottom = box.top + total;
        return result;
    }

    RECT device_rect = to_device(*dc, box);
    ScopedClip clip(*dc, (format & DT_NOCLIP) ? nullptr : &device_rect);
    Painter p(*dc);
    if (!p.ok())
        return result;
    std::uint32_t ink = to_pixel(dc->state.text_color);
    int y = top;
    for (const Line& l : lines) {
        int x = box.left;
        if (format & DT_CENTER)
            x = box.left + (box.right - box.left - l.width) / 2;
        else if (format & DT_RIGHT)
            x = box.right - l.width;
        POINT at = to_device(*dc, x, y);
        if (dc->state.bk_mode == OPAQUE)
            p.canvas().fill(RECT{at.x, at.y, at.x + l.width, at.y + line_height}, to_pixel(dc->state.bk_color));
        if (l.shaped) {
            TextLine shaped = TextLine::lay_out(*face, l.utf8, layout_options(*face, format, l.rtl));
            std::vector<std::size_t> origin;
            for (std::size_t i = 0; i < l.chars.size(); ++i)
                origin.resize(i + 1 < l.offsets.size() ? l.offsets[i + 1] : l.utf8.size(), l.chars[i].offset);
            draw_line(p.canvas(), *face, shaped, at.x, at.y + face->ascent, ink, &l.underlined, &origin);
            y += line_height;
            continue;
        }
        draw_glyphs(p.canvas(), *face, at.x, at.y + face->ascent, l.chars, ink, &l.advances,
                    (format & DT_EXPANDTABS) != 0);
        y += line_height;
    }
    return result;
}

BOOL GetTextMetricsA(HDC handle, TEXTMETRICA* tm)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc || !tm)
        return FALSE;
    SizedFace* face = dc_font(*dc);
    if (!face)
        return FALSE;
    *tm = TEXTMETRICA{};
    tm->tmHeight = face->height;
    tm->tmAscent = face->ascent;
    tm->tmDescent = face->descent;
    tm->tmInternalLeading = face->internal_leading;
    tm->tmExternalLeading = face->external_leading;
    tm->tmAveCharWidth = face->ave_char_width;
    tm->tmMaxCharWidth = face->max_char_width;
    tm->tmWeight = face->weight;
    tm->tmDigitizedAspectX = dc_dpi(*dc);
    tm->tmDigitizedAspectY = dc_dpi(*dc);
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = '?';
    tm->tmBreakChar = ' ';
    tm->tmItalic = face->italic ? 1 : 0;
    tm->tmUnderlined = face->underline ? 1 : 0;
    tm->tmStruckOut = face->strike_out ? 1 : 0;
    // The low bit set means variable pitch, as the platform defines it; 0x06: TrueType vector.
    tm->tmPitchAndFamily = static_cast<BYTE>((face->fixed_pitch ? 0 : 1) | 0x06 | 0x20 /* FF_SWISS */);
    tm->tmCharSet = DEFAULT_CHARSET;
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC handle, LPCSTR text, int length, SIZE* size)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc || !size || length < 0 || (!text && length > 0))
        return FALSE;
    SizedFace* face = dc_font(*dc);
    if (!face)
        return FALSE;
    std::string_view s = text_of(text, length);
    if (needs_shaping(s))
        size->cx = TextLine::lay_out(*face, s).width();
    else
        size->cx = width_of(*face, decode_utf8(s));
    size->cy = face->height;
    return TRUE;
}

BOOL GetTextExtentExPointA(HDC handle, LPCSTR text, int length, int maxExtent, INT* fit, INT* dx, SIZE* size)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc || !size || length < 0 || (!text && length > 0))
        return FALSE;
    SizedFace* face = dc_font(*dc);
    if (!face)
        return FALSE;
    std::string_view s = text_of(text, length);
    // Counts and partial extents are per byte, so a caller can index them by byte offsets: every
    // byte of a character gets the extent up to the end of that character.
    int width = 0;
    int fitted = 0;
    bool fits = true;
    if (needs_shaping(s)) {
        // Clusters in logical order; every byte of one gets the extent to its end.
        TextLine line = TextLine::lay_out(*face, s);
        std::vector<int> extents = line.logical_extents();
        for (std::size_t b = 0; b < extents.size(); ++b) {
            if (dx)
                dx[b] = extents[b];
            if (fits && extents[b] <= maxExtent)
                fitted = static_cast<int>(b + 1);
            else
                fits = false;
        }
        if (fit)
            *fit = fitted;
        size->cx = line.width();
        size->cy = face->height;
        return TRUE;
    }
    for (const CodePoint& c : decode_utf8(s)) {
        width += advance_of(*face, c.cp);
        if (dx)
            for (std::size_t k = 0; k < c.length; ++k)
                dx[c.offset + k] = width;
        if (fits && width <= maxExtent)
            fitted = static_cast<int>(c.offset + c.length);
        else
            fits = false;
    }
    if (fit)
        *fit = fitted;
    size->cx = width;
    size->cy = face->height;
    return TRUE;
}

int GetTextFaceA(HDC handle, int count, LPSTR faceName)
{
    Dc* dc = dc_from_handle(handle);
    if (!dc)
        return 0;
    SizedFace* face = dc_font(*dc);
    if (!face)
        return 0;
    const std::string& name = face->face_name();
    if (!faceName)
        return static_cast<int>(name.size()) + 1;
    if (count <= 0)
        return 0;
    int n = std::min(count - 1, static_cast<int>(name.size()));
    std::memcpy(faceName, name.data(), static_cast<std::size_t>(n));
    faceName[n] = '\0';
    return n + 1;
}
