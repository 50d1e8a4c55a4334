#include "gdi/font.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <limits>
#include <map>
#include <memory>
#include <strings.h>
#include <tuple>
#include <unistd.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_OUTLINE_H

namespace win32::gdi {
namespace {

// Names programs written for the classic desktop ask for, all meaning "the dialog font".
bool is_dialog_face(const std::string& name)
{
    static const char* names[] = {
        "MS Shell Dlg", "MS Shell Dlg 2", "MS Sans Serif", "Tahoma", "System", "Microsoft Sans Serif", ""};
    for (const char* n : names)
        if (strcasecmp(n, name.c_str()) == 0)
            return true;
    return false;
}

std::string name_of(const LOGFONTA& lf)
{
    std::size_t n = 0;
    while (n < LF_FACESIZE && lf.lfFaceName[n])
        ++n;
    return n ? std::string(lf.lfFaceName, n) : std::string("MS Shell Dlg");
}

FT_Library library()
{
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0)
            return static_cast<FT_Library>(nullptr);
        return l;
    }();
    return lib;
}

struct FontFile {
    std::string path;
    int index = 0;
    bool embolden = false;  // bold asked for, only a regular face found
    bool operator<(const FontFile& o) const
    {
        return std::tie(path, index, embolden) < std::tie(o.path, o.index, o.embolden);
    }
};

// fontconfig is loaded the first time a face is looked up by name or a character is missing:
// the dialog's own faces are found by path, so a program that draws only with them never maps it.
// clang-format off
#define QUORVEL_FONTCONFIG_CALLS(X)                                                          \
    X(FcInit) X(FcFini) X(FcConfigSubstitute) X(FcDefaultSubstitute) X(FcFontMatch)         \
    X(FcPatternCreate) X(FcPatternDestroy) X(FcPatternAddString) X(FcPatternAddInteger)      \
    X(FcPatternAddBool) X(FcPatternAddCharSet) X(FcPatternGetString) X(FcPatternGetInteger) \
    X(FcPatternGetCharSet) X(FcCharSetCreate) X(FcCharSetAddChar) X(FcCharSetHasChar)       \
    X(FcCharSetDestroy)
// clang-format on

struct Fontconfig {
#define QUORVEL_FONTCONFIG_MEMBER(name) decltype(&::name) name = nullptr;
    QUORVEL_FONTCONFIG_CALLS(QUORVEL_FONTCONFIG_MEMBER)
#undef QUORVEL_FONTCONFIG_MEMBER
};

// Null when the library or one of its calls is missing, or it cannot start: no face is then
// found by name.
const Fontconfig* fontconfig()
{
    static const Fontconfig* loaded = []() -> const Fontconfig* {
        // Never closed: its configuration lives until FcFini at exit.
        void* library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static Fontconfig fc;
        bool complete = true;
#define QUORVEL_FONTCONFIG_RESOLVE(name)                                                                               \
    fc.name = reinterpret_cast<decltype(fc.name)>(dlsym(library, #name));                                              \
    complete = complete && fc.name;
        QUORVEL_FONTCONFIG_CALLS(QUORVEL_FONTCONFIG_RESOLVE)
#undef QUORVEL_FONTCONFIG_RESOLVE
        if (!complete || !fc.FcInit())
            return nullptr;
        // Its configuration is only released by FcFini; the leak checker counts it otherwise.
        std::atexit([] { fc.FcFini(); });
        return &fc;
    }();
    return loaded;
}

// The dialog faces where Debian installs them: found without starting fontconfig, whose
// start-up (reading its configuration and caches) costs more than painting the first dialog.
FontFile installed_dialog_face(bool bold, bool italic)
{
    static const char* liberation[] = {"Regular", "Bold", "Italic", "BoldItalic"};
    static const char* dejavu[] = {"", "-Bold", "-Oblique", "-BoldOblique"};
    int style = (bold ? 1 : 0) + (italic ? 2 : 0);
    std::string candidates[] = {
        std::string("/usr/share/fonts/truetype/liberation/LiberationSans-") + liberation[style] + ".ttf",
        std::string("/usr/share/fonts/truetype/liberation2/LiberationSans-") + liberation[style] + ".ttf",
        std::string("/usr/share/fonts/truetype/dejavu/DejaVuSans") + dejavu[style] + ".ttf",
    };
    for (const std::string& path : candidates)
        if (access(path.c_str(), R_OK) == 0)
            return FontFile{path, 0, false};
    return FontFile{};
}

FontFile match(const std::string& name, bool bold, bool italic, bool fixed)
{
    if (is_dialog_face(name)) {
        FontFile known = installed_dialog_face(bold, italic);
        if (!known.path.empty())
            return known;
    }
    const Fontconfig* fc = fontconfig();
    if (!fc)
        return installed_dialog_face(bold, italic);  // better than boxes
    FcPattern* pattern = fc->FcPatternCreate();
    if (is_dialog_face(name)) {
        fc->FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Liberation Sans"));
        fc->FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    } else {
        fc->FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    }
    fc->FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(fixed ? "monospace" : "sans-serif"));
    fc->FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    fc->FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    fc->FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    fc->FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    fc->FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = fc->FcFontMatch(nullptr, pattern, &result);
    FontFile file;
    if (found) {
        FcChar8* path = nullptr;
        if (fc->FcPatternGetString(found, FC_FILE, 0, &path) == FcResultMatch && path)
            file.path = reinterpret_cast<const char*>(path);
        int index = 0;
        if (fc->FcPatternGetInteger(found, FC_INDEX, 0, &index) == FcResultMatch)
            file.index = index;
        int weight = FC_WEIGHT_REGULAR;
        if (bold && fc->FcPatternGetInteger(found, FC_WEIGHT, 0, &weight) == FcResultMatch)
            file.embolden = weight < FC_WEIGHT_DEMIBOLD;
        fc->FcPatternDestroy(found);
    }
    fc->FcPatternDestroy(pattern);
    return file;
}

// An installed scalable face that has the character, if there is one.
FontFile match_char(char32_t cp, bool bold, bool italic)
{
    const Fontconfig* fc = fontconfig();
    FontFile file;
    if (!fc)
        return file;
    FcCharSet* wanted = fc->FcCharSetCreate();
    fc->FcCharSetAddChar(wanted, cp);
    FcPattern* pattern = fc->FcPatternCreate();
    fc->FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    fc->FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    fc->FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    fc->FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    fc->FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    fc->FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = fc->FcFontMatch(nullptr, pattern, &result);
    if (found) {
        FcCharSet* has = nullptr;
        FcChar8* path = nullptr;
        int index = 0;
        if (fc->FcPatternGetCharSet(found, FC_CHARSET, 0, &has) == FcResultMatch && has &&
            fc->FcCharSetHasChar(has, cp) && fc->FcPatternGetString(found, FC_FILE, 0, &path) == FcResultMatch &&
            path) {
            file.path = reinterpret_cast<const char*>(path);
            if (fc->FcPatternGetInteger(found, FC_INDEX, 0, &index) == FcResultMatch)
                file.index = index;
        }
        fc->FcPatternDestroy(found);
    }
    fc->FcPatternDestroy(pattern);
    fc->FcCharSetDestroy(wanted);
    return file;
}

int scaled(long units, int ppem, int upem)
{
    return static_cast<int>(std::lround(static_cast<double>(units) * ppem / upem));
}

int scaled_up(long units, int ppem, int upem)
{
    return static_cast<int>(std::ceil(static_cast<double>(units) * ppem / upem - 1.0 / 64));
}

class FtFace final : public SizedFace {
public:
    FtFace(FT_Face face, const FontFile& file, int ppem, const LOGFONTA& lf) : face_(face), file_(file.path)
    {
        face_name_ = name_of(lf);
        pixel_size = ppem;
        emboldened = file.embolden;
        FT_Set_Pixel_Sizes(face_, 0, ppem);
        int upem = face_->units_per_EM ? face_->units_per_EM : 2048;
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
        long asc = face_->ascender, desc = -face_->descender, gap = 0;
        if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
            gap = std::max<long>(0, face_->height - (os2->usWinAscent + os2->usWinDescent));
            asc = os2->usWinAscent;
            desc = os2->usWinDescent;
        }
        // Rounded up, as the classic rasteriser does, so that accents and descenders fit.
        ascent = scaled_up(asc, ppem, upem);
        descent = scaled_up(desc, ppem, upem);
        height = ascent + descent;
        internal_leading = std::max(0, height - ppem);
        external_leading = scaled(gap, ppem, upem);
        if (os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0)
            ave_char_width = scaled(os2->xAvgCharWidth, ppem, upem);
        else
            ave_char_width = advance_at(resolve(U'x'));
        max_char_width = scaled(face_->max_advance_width, ppem, upem);
        weight = lf.lfWeight >= FW_SEMIBOLD ? FW_BOLD : FW_NORMAL;
        italic = lf.lfItalic != 0;
        underline = lf.lfUnderline != 0;
        strike_out = lf.lfStrikeOut != 0;
        fixed_pitch = FT_IS_FIXED_WIDTH(face_);
        if (emboldened)
            ++ave_char_width;
    }
    ~FtFace() override
    {
        for (const Fallback& f : fallbacks_)
            if (f.face)
                FT_Done_Face(f.face);
        FT_Done_Face(face_);
    }

    GlyphRef resolve(char32_t cp) override
    {
        if (cp < kLatin && latin_known_[cp])
            return latin_[cp];
        auto it = resolved_.find(cp);
        if (it != resolved_.end())
            return it->second;
        GlyphRef ref{0, FT_Get_Char_Index(face_, cp)};
        if (ref.index == 0 && cp >= 0x20) {
            // Characters the face lacks come from another installed face that has them.
            int other = fallback_for(cp);
            if (other > 0)
                ref = GlyphRef{other, FT_Get_Char_Index(ft(other), cp)};
        }
        if (ref.index == 0 && cp == U'\uFFFD')
            ref = GlyphRef{0, FT_Get_Char_Index(face_, U'?')};
        if (cp < kLatin) {
            latin_[cp] = ref;
            latin_known_[cp] = true;
        } else {
            resolved_[cp] = ref;
        }
        return ref;
    }

    int face_with(char32_t cp) override
    {
        if (FT_Get_Char_Index(face_, cp) != 0)
            return 0;
        int other = cp >= 0x20 ? fallback_for(cp) : 0;
        return other > 0 && FT_Get_Char_Index(ft(other), cp) != 0 ? other : -1;
    }

    bool has_char(int face, char32_t cp) override
    {
        FT_Face f = ft(face);
        return f && FT_Get_Char_Index(f, cp) != 0;
    }

    void* freetype_face(int face) override { return ft(face); }

    std::string file_of(int face) const override
    {
        if (face == 0)
            return file_;
        return face > 0 && static_cast<std::size_t>(face) <= fallbacks_.size() ? fallbacks_[face - 1].file
                                                                               : std::string();
    }

    int advance_at(GlyphRef ref) override
    {
        // The font's own glyphs by index, the fallback faces' by key.
        int* slot = nullptr;
        if (ref.face == 0 && ref.index < static_cast<FT_ULong>(face_->num_glyphs)) {
            if (own_advances_.empty())
                own_advances_.assign(static_cast<std::size_t>(face_->num_glyphs), kUnknown);
            slot = &own_advances_[ref.index];
        } else {
            slot = &advances_.try_emplace(glyph_key(ref), kUnknown).first->second;
        }
        if (*slot != kUnknown)
            return *slot;
        int& advance = *slot;
        FT_Face from = ft(ref.face);
        if (!from)
            return advance = 0;
        // Loading a glyph with the light hinter rounds its scaled advance to whole pixels and
        // changes it no further, so for an outline font without bitmaps the advance in font
        // units, scaled as the loader scales it, gives the same figure without loading the glyph.
        FT_Fixed units = 0;
        if (FT_IS_SCALABLE(from) && !FT_HAS_FIXED_SIZES(from) && !FT_HAS_MULTIPLE_MASTERS(from) &&
            FT_Get_Advances(from, ref.index, 1, FT_LOAD_NO_SCALE | FT_ADVANCE_FLAG_FAST_ONLY, &units) == 0) {
            advance = static_cast<int>((FT_MulFix(units, from->size->metrics.x_scale) + 32) >> 6);
        } else if (FT_Load_Glyph(from, ref.index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) == 0) {
            advance = static_cast<int>((from->glyph->advance.x + 32) >> 6);
        } else {
            return advance = 0;
        }
        if (emboldened)
            ++advance;
        return advance;
    }

    std::size_t rendered_glyphs() const override { return glyphs_.size(); }

    const Glyph& glyph_at(GlyphRef ref) override
    {
        std::uint64_t key = glyph_key(ref);
        auto it = glyphs_.find(key);
        if (it != glyphs_.end())
            return it->second;
        Glyph& g = glyphs_[key];
        g.advance = advance_at(ref);
        FT_Face from = ft(ref.face);
        if (!from || FT_Load_Glyph(from, ref.index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) != 0)
            return g;
        FT_GlyphSlot slot = from->glyph;
        if (emboldened && slot->format == FT_GLYPH_FORMAT_OUTLINE)
            FT_Outline_Embolden(&slot->outline, 1 << 6);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
            return g;
        const FT_Bitmap& bm = slot->bitmap;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(bm.width);
        g.height = static_cast<int>(bm.rows);
        g.coverage.resize(static_cast<std::size_t>(g.width) * g.height);
        for (int y = 0; y < g.height; ++y) {
            const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
            if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                std::memcpy(g.coverage.data() + static_cast<std::size_t>(y) * g.width, src, g.width);
            } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
                for (int x = 0; x < g.width; ++x)
                    g.coverage[static_cast<std::size_t>(y) * g.width + x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            }
        }
        return g;
    }

private:
    static std::uint64_t glyph_key(GlyphRef ref)
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(ref.face)) << 32) | ref.index;
    }

    struct Fallback {
        std::string file;
        FT_Face face = nullptr;
    };

    FT_Face ft(int face) const
    {
        if (face == 0)
            return face_;
        return face > 0 && static_cast<std::size_t>(face) <= fallbacks_.size() ? fallbacks_[face - 1].face : nullptr;
    }

    // The number of the fallback face that has cp, or 0 when no installed face has it.
    int fallback_for(char32_t cp)
    {
        auto known = fallback_of_char_.find(cp);
        if (known != fallback_of_char_.end())
            return known->second;
        int& slot = fallback_of_char_[cp];
        FontFile file = match_char(cp, weight >= FW_BOLD, italic);
        if (file.path.empty())
            return slot = 0;
        std::string key = file.path + "#" + std::to_string(file.index);
        auto it = fallback_slots_.find(key);
        if (it != fallback_slots_.end())
            return slot = it->second;
        FT_Face f = nullptr;
        if (FT_New_Face(library(), file.path.c_str(), file.index, &f) != 0)
            f = nullptr;
        else if (f->num_fixed_sizes > 0 && !FT_IS_SCALABLE(f))
            FT_Select_Size(f, 0);
        else
            FT_Set_Pixel_Sizes(f, 0, pixel_size);
        if (!f)
            return fallback_slots_[key] = slot = 0;
        fallbacks_.push_back(Fallback{file.path, f});
        return fallback_slots_[key] = slot = static_cast<int>(fallbacks_.size());
    }

    FT_Face face_;
    std::string file_;
    // What most text uses is looked up without hashing: the first 256 characters, and the
    // advances of the font's own glyphs.
    static constexpr char32_t kLatin = 256;
    static constexpr int kUnknown = std::numeric_limits<int>::min();
    std::array<GlyphRef, kLatin> latin_{};
    std::bitset<kLatin> latin_known_;
    std::unordered_map<char32_t, GlyphRef> resolved_;
    std::vector<int> own_advances_;
    std::unordered_map<std::uint64_t, int> advances_;
    std::unordered_map<std::uint64_t, Glyph> glyphs_;
    std::unordered_map<char32_t, int> fallback_of_char_;
    std::map<std::string, int> fallback_slots_;
    std::vector<Fallback> fallbacks_;
};

// Stands in when no font can be loaded at all: boxes, so that layout still works.
class BoxFace final : public SizedFace {
public:
    BoxFace(int ppem, const LOGFONTA& lf)
    {
        face_name_ = name_of(lf);
        pixel_size = ppem;
        ascent = ppem;
        descent = std::max(1, ppem / 4);
        height = ascent + descent;
        ave_char_width = max_char_width = std::max(1, ppem / 2);
    }
    GlyphRef resolve(char32_t) override { return GlyphRef{}; }
    int face_with(char32_t) override { return -1; }
    bool has_char(int, char32_t) override { return false; }
    void* freetype_face(int) override { return nullptr; }
    std::string file_of(int) const override { return std::string(); }
    const Glyph& glyph_at(GlyphRef) override
    {
        box_.advance = ave_char_width;
        return box_;
    }
    int advance_at(GlyphRef) override { return ave_char_width; }
    std::size_t rendered_glyphs() const override { return 0; }

private:
    Glyph box_;
};

// Larger sizes would render each glyph into a bitmap of gigabytes; no screen shows more.
constexpr long long kMaxEm = 2048;

int bounded_em(long long pixels)
{
    return static_cast<int>(std::clamp<long long>(pixels, 1, kMaxEm));
}

// The em size when the height asks for the character height (or for the default size).
int character_em(const LOGFONTA& lf, int dpi)
{
    if (lf.lfHeight == 0)
        return bounded_em((8LL * dpi + 36) / 72);
    return bounded_em(-static_cast<long long>(lf.lfHeight));
}

int pixel_em(const LOGFONTA& lf, int dpi, FT_Face face)
{
    if (lf.lfHeight <= 0)
        return character_em(lf, dpi);
    long cell = face->ascender - face->descender;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0)
        cell = os2->usWinAscent + os2->usWinDescent;
    if (cell <= 0)
        return bounded_em(lf.lfHeight);
    return bounded_em(std::llround(static_cast<double>(lf.lfHeight) * face->units_per_EM / cell));
}

}  // namespace

SizedFace* realize_font(const LOGFONTA& lf, int dpi)
{
    using Key = std::tuple<std::string, int, bool, bool, bool, bool, int, int>;
    static auto* cache = new std::map<Key, std::unique_ptr<SizedFace>>;
    std::string name = name_of(lf);
    bool bold = lf.lfWeight >= FW_SEMIBOLD;
    bool italic = lf.lfItalic != 0;
    bool fixed = (lf.lfPitchAndFamily & 3) == 1;
    Key key{name,         static_cast<int>(lf.lfHeight), bold, italic, lf.lfUnderline != 0, lf.lfStrikeOut != 0, dpi,
            fixed ? 1 : 0};
    auto it = cache->find(key);
    if (it != cache->end())
        return it->second.get();

    std::unique_ptr<SizedFace> result;
    FontFile file = match(name, bold, italic, fixed);
    FT_Face face = nullptr;
    if (library() && !file.path.empty() && FT_New_Face(library(), file.path.c_str(), file.index, &face) == 0) {
        result = std::make_unique<FtFace>(face, file, pixel_em(lf, dpi, face), lf);
    } else {
        int ppem = lf.lfHeight > 0 ? bounded_em(lf.lfHeight) : character_em(lf, dpi);
        result = std::make_unique<BoxFace>(ppem, lf);
    }
    SizedFace* raw = result.get();
    (*cache)[key] = std::move(result);
    return raw;
}

}  // namespace win32::gdi
