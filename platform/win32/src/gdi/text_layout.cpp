#include "gdi/text_layout.h"

#include <algorithm>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <tuple>
#include <set>
#include <type_traits>

#include <fribidi.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include "gdi/utf8.h"

namespace win32::gdi {
namespace {

// HarfBuzz and FriBidi are loaded the first time a line needs them: they bring glib and more
// with them, which a program that shows only simple text never maps.
// clang-format off
#define QUORVEL_HARFBUZZ_CALLS(X)                                                                    \
    X(hb_buffer_create) X(hb_buffer_destroy) X(hb_buffer_clear_contents) X(hb_buffer_add_codepoints) \
    X(hb_buffer_set_direction) X(hb_buffer_set_script) X(hb_buffer_set_language)                     \
    X(hb_buffer_set_flags) X(hb_buffer_get_glyph_infos) X(hb_buffer_get_glyph_positions)            \
    X(hb_language_get_default) X(hb_shape) X(hb_feature_from_string) X(hb_font_destroy)             \
    X(hb_ft_font_create_referenced) X(hb_ft_font_set_load_flags) X(hb_unicode_funcs_get_default)    \
    X(hb_unicode_script) X(hb_unicode_general_category) X(hb_font_funcs_create)                     \
    X(hb_font_funcs_set_glyph_h_advance_func) X(hb_font_funcs_make_immutable)                        \
    X(hb_font_create_sub_font) X(hb_font_set_funcs)
#define QUORVEL_FRIBIDI_CALLS(X) \
    X(fribidi_get_bidi_types) X(fribidi_get_bracket_types) X(fribidi_get_par_embedding_levels_ex)
// clang-format on

struct Engines {
#define QUORVEL_ENGINE_MEMBER(name) decltype(&::name) name = nullptr;
    QUORVEL_HARFBUZZ_CALLS(QUORVEL_ENGINE_MEMBER)
    QUORVEL_FRIBIDI_CALLS(QUORVEL_ENGINE_MEMBER)
#undef QUORVEL_ENGINE_MEMBER
    hb_buffer_t* buffer = nullptr;
    hb_unicode_funcs_t* unicode = nullptr;
    hb_font_funcs_t* hinted = nullptr;
    struct FaceOf {
        SizedFace* font;
        int face;
        bool operator<(const FaceOf& o) const { return std::tie(font, face) < std::tie(o.font, o.face); }
    };
    std::map<FaceOf, std::pair<hb_font_t*, std::unique_ptr<FaceOf>>> fonts;  // live as long as the font cache
    hb_feature_t simple_features[3] = {};

    // HarfBuzz over the FreeType face, with the advances the plain path draws with: whole
    // pixels from the light hinter, so that shaped and plain text line up alike.
    hb_font_t* font_for(SizedFace& font, int face)
    {
        FaceOf key{&font, face};
        auto it = fonts.find(key);
        if (it != fonts.end())
            return it->second.first;
        hb_font_t* parent = hb_ft_font_create_referenced(static_cast<FT_Face>(font.freetype_face(face)));
        hb_ft_font_set_load_flags(parent, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT);
        hb_font_t* hb = hb_font_create_sub_font(parent);
        hb_font_destroy(parent);
        auto data = std::make_unique<FaceOf>(key);
        hb_font_set_funcs(hb, hinted, data.get(), nullptr);
        fonts[key] = {hb, std::move(data)};
        return hb;
    }
};

hb_position_t hinted_advance(hb_font_t*, void* data, hb_codepoint_t glyph, void*)
{
    auto* of = static_cast<Engines::FaceOf*>(data);
    return of->font->advance_at(GlyphRef{of->face, glyph}) * 64;
}

// Null when either library or one of its calls is missing: text is then drawn on the plain path.
Engines* engines()
{
    static Engines* loaded = []() -> Engines* {
        // Never closed: fonts made through them live as long as the font cache.
        void* hb = dlopen("libharfbuzz.so.0", RTLD_NOW | RTLD_LOCAL);
        void* bidi = dlopen("libfribidi.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!hb || !bidi)
            return nullptr;
        // Never destroyed either, like the font cache whose faces its fonts hold.
        static Engines& e = *new Engines;
        bool complete = true;
        auto resolve = [&](void* library, auto& member, const char* symbol) {
            member = reinterpret_cast<std::remove_reference_t<decltype(member)>>(dlsym(library, symbol));
            complete = complete && member;
        };
#define QUORVEL_ENGINE_HB(name) resolve(hb, e.name, #name);
#define QUORVEL_ENGINE_BIDI(name) resolve(bidi, e.name, #name);
        QUORVEL_HARFBUZZ_CALLS(QUORVEL_ENGINE_HB)
        QUORVEL_FRIBIDI_CALLS(QUORVEL_ENGINE_BIDI)
#undef QUORVEL_ENGINE_HB
#undef QUORVEL_ENGINE_BIDI
        if (!complete)
            return nullptr;
        e.buffer = e.hb_buffer_create();
        e.hinted = e.hb_font_funcs_create();
        e.hb_font_funcs_set_glyph_h_advance_func(e.hinted, hinted_advance, nullptr, nullptr);
        e.hb_font_funcs_make_immutable(e.hinted);
        e.unicode = e.hb_unicode_funcs_get_default();
        // Simple scripts get what the plain path gives them: no kerning and no ligatures.
        const char* off[] = {"-kern", "-liga", "-clig"};
        for (int i = 0; i < 3; ++i)
            e.hb_feature_from_string(off[i], -1, &e.simple_features[i]);
        return &e;
    }();
    return loaded;
}

std::vector<DrawnGlyph>* g_recorder = nullptr;

int round_26_6(std::int64_t v)
{
    std::int64_t r = (v + 32) >> 6;  // arithmetic shift: rounds half up for negative values too
    return static_cast<int>(std::clamp<std::int64_t>(r, -(1LL << 29), 1LL << 29));
}

bool is_mark(hb_unicode_general_category_t c)
{
    return c == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK || c == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
           c == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

// Characters that belong to the one before them, so never start a run in a face of their own.
bool continues(Engines& e, char32_t cp, char32_t previous)
{
    if (previous == 0x200D)
        return true;
    if (cp == 0x200C || cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0000 && cp <= 0xE0FFF) ||
        (cp >= 0x1F3FB && cp <= 0x1F3FF))
        return true;
    return is_mark(e.hb_unicode_general_category(e.unicode, cp));
}

// The scripts whose virama links consonants into one conjunct cluster.
bool joins_conjunct(char32_t previous, char32_t cp)
{
    switch (previous) {
    case 0x094D:  // Devanagari
    case 0x09CD:  // Bengali
    case 0x0ACD:  // Gujarati
    case 0x0B4D:  // Oriya
    case 0x0C4D:  // Telugu
    case 0x0D4D:  // Malayalam
        break;
    default:
        return false;
    }
    char32_t block = previous & ~0x7Fu;
    // Consonants of the same block (the letters from KA to HA, and the added ones above them).
    return cp >= block + 0x15 && cp <= block + 0x39;
}

bool weak_script(hb_script_t s)
{
    return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

// Scripts that need no more than marks placed: shaped with the plain path's features.
bool simple_script(hb_script_t s)
{
    switch (s) {
    case HB_SCRIPT_LATIN:
    case HB_SCRIPT_GREEK:
    case HB_SCRIPT_CYRILLIC:
    case HB_SCRIPT_ARMENIAN:
    case HB_SCRIPT_GEORGIAN:
    case HB_SCRIPT_COMMON:
    case HB_SCRIPT_INHERITED:
    case HB_SCRIPT_UNKNOWN:
    case HB_SCRIPT_HAN:
    case HB_SCRIPT_HIRAGANA:
    case HB_SCRIPT_KATAKANA:
    case HB_SCRIPT_BOPOMOFO:
        return true;
    default:
        return false;
    }
}

struct LogicalRun {
    std::size_t begin, end;  // characters
    int level;
    hb_script_t script;
    int face;
    bool shaped;
};

}  // namespace

bool needs_shaping(char32_t cp)
{
    struct Range {
        char32_t first, last;
    };
    static const Range ranges[] = {
        {0x0300, 0x036F},   {0x0483, 0x0489},   {0x0591, 0x08FF},   {0x0900, 0x0DFF},   {0x0E00, 0x0FFF},
        {0x1000, 0x109F},   {0x1100, 0x11FF},   {0x1700, 0x18AF},   {0x1900, 0x1AFF},   {0x1B00, 0x1CFF},
        {0x1DC0, 0x1DFF},   {0x200C, 0x200F},   {0x202A, 0x202E},   {0x2066, 0x2069},   {0x20D0, 0x20FF},
        {0x2CEF, 0x2CF1},   {0x2DE0, 0x2DFF},   {0x302A, 0x302F},   {0x3099, 0x309A},   {0xA66F, 0xA69F},
        {0xA6F0, 0xA6F1},   {0xA800, 0xABFF},   {0xD7B0, 0xD7FF},   {0xFB1D, 0xFDFF},   {0xFE00, 0xFE0F},
        {0xFE20, 0xFE2F},   {0xFE70, 0xFEFE},   {0x10800, 0x10FFF}, {0x11000, 0x11FFF}, {0x16800, 0x16FFF},
        {0x1D165, 0x1D1AD}, {0x1E000, 0x1EFFF}, {0x1F1E6, 0x1F1FF}, {0x1F3FB, 0x1F3FF}, {0xE0000, 0xE0FFF},
    };
    if (cp < 0x0300)
        return false;
    for (const Range& r : ranges)
        if (cp >= r.first && cp <= r.last)
            return true;
    return false;
}

bool needs_shaping(std::string_view utf8)
{
    // Bytes below 0xCC start only characters below U+0300.
    bool high = false;
    for (char c : utf8)
        if (static_cast<unsigned char>(c) >= 0xCC) {
            high = true;
            break;
        }
    if (!high)
        return false;
    for (const CodePoint& c : decode_utf8(utf8))
        if (needs_shaping(c.cp))
            return true;
    return false;
}

bool shaping_available()
{
    return engines() != nullptr;
}

int PlacedGlyph::x() const
{
    return round_26_6(pen + x_offset);
}

TextLine TextLine::lay_out(SizedFace& face, std::string_view text, const LayoutOptions& options)
{
    TextLine line;
    line.length_ = text.size();
    line.rtl_paragraph_ = options.rtl_reading;
    std::vector<CodePoint> cps = decode_utf8(text);
    const std::size_t n = cps.size();
    auto byte_at = [&](std::size_t i) { return i < n ? cps[i].offset : text.size(); };

    bool complex = options.rtl_reading;
    for (std::size_t i = 0; i < n && !complex; ++i)
        complex = needs_shaping(cps[i].cp);
    Engines* e = complex && face.freetype_face(0) ? engines() : nullptr;

    std::vector<LogicalRun> logical;
    std::vector<int> levels(n, 0);
    if (!e) {
        line.rtl_paragraph_ = false;
        // One glyph per character, each from the face that has it.
        std::size_t start = 0;
        for (std::size_t i = 0; i <= n; ++i) {
            if (i < n && (i == start || face.resolve(cps[i].cp).face == face.resolve(cps[start].cp).face))
                continue;
            if (i > start)
                logical.push_back({start, i, levels[start], HB_SCRIPT_COMMON, face.resolve(cps[start].cp).face, false});
            start = i;
        }
    } else {
        std::vector<FriBidiChar> chars(n);
        for (std::size_t i = 0; i < n; ++i)
            chars[i] = cps[i].cp;
        std::vector<FriBidiCharType> types(n);
        std::vector<FriBidiBracketType> brackets(n);
        std::vector<FriBidiLevel> bidi(n);
        const auto len = static_cast<FriBidiStrIndex>(n);
        e->fribidi_get_bidi_types(chars.data(), len, types.data());
        e->fribidi_get_bracket_types(chars.data(), len, types.data(), brackets.data());
        FriBidiParType direction = options.rtl_reading ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_ON;
        if (n > 0 && e->fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &direction,
                                                             bidi.data()) > 0) {
            line.rtl_paragraph_ = FRIBIDI_IS_RTL(direction);
            for (std::size_t i = 0; i < n; ++i)
                levels[i] = bidi[i];
            // Whitespace at the end of the line takes the paragraph's level.
            for (std::size_t i = n; i-- > 0 && FRIBIDI_IS_EXPLICIT_OR_BN_OR_WS(types[i]);)
                levels[i] = line.rtl_paragraph_ ? 1 : 0;
        }

        // Characters of no script of their own take the script around them.
        std::vector<hb_script_t> scripts(n);
        hb_script_t last = HB_SCRIPT_INVALID;
        for (std::size_t i = 0; i < n; ++i) {
            hb_script_t s = e->hb_unicode_script(e->unicode, cps[i].cp);
            if (!weak_script(s))
                last = s;
            scripts[i] = weak_script(s) ? last : s;
        }
        hb_script_t next = HB_SCRIPT_COMMON;
        for (std::size_t i = n; i-- > 0;) {
            if (scripts[i] == HB_SCRIPT_INVALID)
                scripts[i] = next;
            else
                next = scripts[i];
        }

        std::vector<int> faces(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            char32_t cp = cps[i].cp;
            if (i > 0 && (continues(*e, cp, cps[i - 1].cp) ||
                          (weak_script(e->hb_unicode_script(e->unicode, cp)) && face.has_char(faces[i - 1], cp)))) {
                faces[i] = faces[i - 1];
                continue;
            }
            int f = face.has_char(0, cp) ? 0 : face.face_with(cp);
            faces[i] = f < 0 ? 0 : f;
        }

        std::size_t start = 0;
        for (std::size_t i = 1; i <= n; ++i) {
            if (i < n && levels[i] == levels[start] && scripts[i] == scripts[start] && faces[i] == faces[start])
                continue;
            bool shaped = false;
            for (std::size_t k = start; k < i && !shaped; ++k)
                shaped = needs_shaping(cps[k].cp);
            logical.push_back({start, i, levels[start], scripts[start], faces[start], shaped});
            start = i;
        }
    }

    // Visual order: from the highest level down to the lowest odd one, every stretch of runs at
    // that level or above is reversed.
    std::vector<std::size_t> order(logical.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    int highest = 0, lowest_odd = 1 << 30;
    for (const LogicalRun& r : logical) {
        highest = std::max(highest, r.level);
        if (r.level % 2)
            lowest_odd = std::min(lowest_odd, r.level);
    }
    for (int level = highest; level >= lowest_odd && level > 0; --level) {
        for (std::size_t i = 0; i < order.size();) {
            if (logical[order[i]].level < level) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < order.size() && logical[order[j]].level >= level)
                ++j;
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }

    std::vector<hb_codepoint_t> codepoints(n);
    for (std::size_t i = 0; i < n; ++i)
        codepoints[i] = cps[i].cp;
    std::int64_t pen = 0;
    for (std::size_t index : order) {
        const LogicalRun& r = logical[index];
        VisualRun run;
        run.begin = byte_at(r.begin);
        run.end = byte_at(r.end);
        run.rtl = r.level % 2 != 0;
        run.face = r.face;
        run.shaped = r.shaped;
        // Indices of the characters each glyph comes from, left to right.
        std::vector<std::size_t> sources;
        if (r.shaped) {
            hb_buffer_t* buf = e->buffer;
            e->hb_buffer_clear_contents(buf);
            e->hb_buffer_add_codepoints(buf, codepoints.data(), static_cast<int>(n), static_cast<unsigned>(r.begin),
                                        static_cast<int>(r.end - r.begin));
            e->hb_buffer_set_direction(buf, run.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
            e->hb_buffer_set_script(buf, r.script);
            e->hb_buffer_set_language(buf, e->hb_language_get_default());
            e->hb_buffer_set_flags(buf, static_cast<hb_buffer_flags_t>((r.begin == 0 ? HB_BUFFER_FLAG_BOT : 0) |
                                                                       (r.end == n ? HB_BUFFER_FLAG_EOT : 0)));
            bool simple = simple_script(r.script);
            e->hb_shape(e->font_for(face, r.face), buf, simple ? e->simple_features : nullptr,
                        simple ? 3 : 0);
            unsigned count = 0;
            hb_glyph_info_t* info = e->hb_buffer_get_glyph_infos(buf, &count);
            hb_glyph_position_t* pos = e->hb_buffer_get_glyph_positions(buf, &count);
            for (unsigned k = 0; k < count; ++k) {
                PlacedGlyph g;
                g.glyph = GlyphRef{r.face, info[k].codepoint};
                g.advance = pos[k].x_advance;
                g.x_offset = pos[k].x_offset;
                g.y_offset = pos[k].y_offset;
                std::size_t source = std::min<std::size_t>(info[k].cluster, n - 1);
                if (cps[source].cp == U'\t' && options.tab_width > 0)
                    g.glyph = face.resolve(U' ');
                sources.push_back(source);
                run.glyphs.push_back(g);
            }
        } else {
            for (std::size_t k = r.begin; k < r.end; ++k) {
                PlacedGlyph g;
                bool tab = cps[k].cp == U'\t' && options.tab_width > 0;
                g.glyph = face.resolve(tab ? U' ' : cps[k].cp);
                g.advance = face.advance_at(g.glyph) * 64;
                sources.push_back(k);
                run.glyphs.push_back(g);
            }
            if (run.rtl) {
                std::reverse(run.glyphs.begin(), run.glyphs.end());
                std::reverse(sources.begin(), sources.end());
            }
        }

        // The logical extent of each cluster: up to the next cluster's first character. A
        // consonant after a virama is part of the conjunct before it, as the caret sees it.
        std::set<std::size_t> starts;
        for (std::size_t source : sources)
            if (source == r.begin || !joins_conjunct(cps[source - 1].cp, cps[source].cp))
                starts.insert(source);
        for (std::size_t& source : sources)
            source = *std::prev(starts.upper_bound(source));
        auto end_of = [&](std::size_t c) {
            auto it = starts.upper_bound(c);
            return it == starts.end() ? r.end : *it;
        };
        for (std::size_t k = 0; k < run.glyphs.size(); ++k)
            run.glyphs[k].cluster = sources[k];  // a character index until the clusters are known

        // Pens, tab stops and the caller's advances go cluster by cluster, left to right.
        for (std::size_t k = 0; k < run.glyphs.size();) {
            std::size_t c = run.glyphs[k].cluster;
            std::size_t m = k;
            while (m < run.glyphs.size() && run.glyphs[m].cluster == c)
                ++m;
            std::size_t c_end = end_of(c);
            VisualCluster vc;
            vc.begin = byte_at(c);
            vc.end = byte_at(c_end);
            vc.rtl = run.rtl;
            vc.left = round_26_6(pen);
            std::int64_t own = 0;
            for (std::size_t g = k; g < m; ++g) {
                run.glyphs[g].pen = pen + own;
                own += run.glyphs[g].advance;
            }
            if (cps[c].cp == U'\t' && options.tab_width > 0) {
                int at = round_26_6(pen);
                int step = options.tab_width - (((at % options.tab_width) + options.tab_width) % options.tab_width);
                own = static_cast<std::int64_t>(step) * 64;
                for (std::size_t g = k; g < m; ++g)
                    run.glyphs[g].advance = g == k ? step * 64 : 0;
            }
            if (options.dx) {
                long long sum = 0;
                for (std::size_t b = vc.begin; b < vc.end; ++b)
                    sum += options.dx[b];
                own = std::clamp(sum, -(1LL << 20), 1LL << 20) * 64;
                for (std::size_t g = k; g < m; ++g)
                    run.glyphs[g].advance = g + 1 == m ? static_cast<int>(own - (run.glyphs[g].pen - pen)) : 0;
            }
            pen = std::clamp<std::int64_t>(pen + own, -(1LL << 35), 1LL << 35);
            vc.right = round_26_6(pen);
            if (vc.right < vc.left)
                std::swap(vc.left, vc.right);
            line.clusters_.push_back(vc);
            for (std::size_t g = k; g < m; ++g)
                run.glyphs[g].cluster = vc.begin;
            k = m;
        }
        line.runs_.push_back(std::move(run));
    }
    line.width_ = round_26_6(pen);
    return line;
}

std::vector<std::size_t> TextLine::caret_stops() const
{
    std::set<std::size_t> stops{0, length_};
    for (const VisualCluster& c : clusters_)
        stops.insert(c.begin);
    return std::vector<std::size_t>(stops.begin(), stops.end());
}

int TextLine::x_of(std::size_t offset) const
{
    if (clusters_.empty())
        return 0;
    for (const VisualCluster& c : clusters_)
        if (offset >= c.begin && offset < c.end)
            return c.rtl ? c.right : c.left;
    // At the end: after the last cluster in logical order.
    const VisualCluster* last = &clusters_.front();
    for (const VisualCluster& c : clusters_)
        if (c.end > last->end)
            last = &c;
    return last->rtl ? last->left : last->right;
}

std::size_t TextLine::offset_at(int x) const
{
    if (clusters_.empty())
        return 0;
    const VisualCluster& first = clusters_.front();
    const VisualCluster& last = clusters_.back();
    if (x < first.left)
        return first.rtl ? first.end : first.begin;
    if (x >= last.right)
        return last.rtl ? last.begin : last.end;
    for (const VisualCluster& c : clusters_) {
        if (x < c.left || x >= c.right)
            continue;
        bool left_half = 2 * static_cast<long long>(x) < static_cast<long long>(c.left) + c.right;
        return left_half == c.rtl ? c.end : c.begin;
    }
    return last.rtl ? last.begin : last.end;
}

std::vector<RECT> TextLine::range_rects(std::size_t begin, std::size_t end, int top, int bottom) const
{
    std::vector<RECT> out;
    for (const VisualCluster& c : clusters_) {
        if (c.begin >= end || c.end <= begin || c.left == c.right)
            continue;
        if (!out.empty() && out.back().right == c.left)
            out.back().right = c.right;
        else
            out.push_back(RECT{c.left, top, c.right, bottom});
    }
    return out;
}

std::vector<int> TextLine::logical_extents() const
{
    std::vector<const VisualCluster*> logical;
    for (const VisualCluster& c : clusters_)
        logical.push_back(&c);
    std::stable_sort(logical.begin(), logical.end(),
                     [](const VisualCluster* a, const VisualCluster* b) { return a->begin < b->begin; });
    std::vector<int> extents(length_, 0);
    int width = 0;
    for (const VisualCluster* c : logical) {
        width += c->right - c->left;
        for (std::size_t b = c->begin; b < c->end && b < length_; ++b)
            extents[b] = width;
    }
    return extents;
}

void set_glyph_recorder(std::vector<DrawnGlyph>* out)
{
    g_recorder = out;
}

void record_glyph(SizedFace& face, const PlacedGlyph& g, int x, int y, bool rtl)
{
    if (!g_recorder)
        return;
    g_recorder->push_back(DrawnGlyph{face.file_of(g.glyph.face), face.pixel_size, g.glyph.index, x, y, g.advance,
                                     g.x_offset, g.y_offset, g.cluster, rtl});
}

}  // namespace win32::gdi
