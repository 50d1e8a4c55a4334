// Shaped text checked at the level of glyphs: what the text calls draw is compared with what
// HarfBuzz gives for the same face, size and features, shaped here over a face of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include "gdi/dc.h"
#include "gdi/text_layout.h"
#include "win32/windows.h"

namespace {

using win32::gdi::DrawnGlyph;

struct Bitmap {
    Bitmap(int w, int h) : pixels(static_cast<std::size_t>(w) * h, 0x00FFFFFF)
    {
        display::PixelBuffer b{pixels.data(), w, h, w};
        dc = win32::gdi::create_buffer_dc(b, 96);
    }
    ~Bitmap()
    {
        win32::gdi::delete_dc(dc);
        if (font)
            DeleteObject(font);
    }
    void use_font(const char* face, int height)
    {
        font = CreateFontA(-height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
        SelectObject(dc, font);
    }
    std::vector<std::uint32_t> pixels;
    HDC dc;
    HFONT font = nullptr;
};

// Records what the text calls draw while it lives.
struct Recording {
    Recording() { win32::gdi::set_glyph_recorder(&glyphs); }
    ~Recording() { win32::gdi::set_glyph_recorder(nullptr); }
    std::vector<DrawnGlyph> glyphs;
};

struct HbGlyph {
    unsigned index;
    int advance, x_offset, y_offset;
    unsigned cluster;  // bytes
};

// GDI's advances: whole pixels, as the light hinter loads the glyph.
hb_position_t hinted_advance(hb_font_t*, void* face, hb_codepoint_t glyph, void*)
{
    auto* f = static_cast<FT_Face>(face);
    if (FT_Load_Glyph(f, glyph, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) != 0)
        return 0;
    return static_cast<hb_position_t>(((f->glyph->advance.x + 32) >> 6) * 64);
}

// HarfBuzz's own output for text over the given font file at a pixel size, with the hinted
// advances the text path draws with.
std::vector<HbGlyph> harfbuzz(const std::string& file, int pixel_size, const std::string& text, const char* features)
{
    FT_Library lib = nullptr;
    FT_Init_FreeType(&lib);
    FT_Face face = nullptr;
    EXPECT_EQ(FT_New_Face(lib, file.c_str(), 0, &face), 0) << file;
    FT_Set_Pixel_Sizes(face, 0, pixel_size);
    hb_font_t* parent = hb_ft_font_create_referenced(face);
    hb_ft_font_set_load_flags(parent, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT);
    hb_font_t* font = hb_font_create_sub_font(parent);
    hb_font_destroy(parent);
    hb_font_funcs_t* funcs = hb_font_funcs_create();
    hb_font_funcs_set_glyph_h_advance_func(funcs, hinted_advance, nullptr, nullptr);
    hb_font_set_funcs(font, funcs, face, nullptr);
    hb_font_funcs_destroy(funcs);
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), 0, -1);
    hb_buffer_guess_segment_properties(buf);
    std::vector<hb_feature_t> feats;
    for (std::string rest = features ? features : ""; !rest.empty();) {
        std::size_t comma = rest.find(',');
        hb_feature_t f;
        hb_feature_from_string(rest.substr(0, comma).c_str(), -1, &f);
        feats.push_back(f);
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    }
    hb_shape(font, buf, feats.data(), static_cast<unsigned>(feats.size()));
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    std::vector<HbGlyph> out;
    for (unsigned i = 0; i < n; ++i)
        out.push_back({info[i].codepoint, pos[i].x_advance, pos[i].x_offset, pos[i].y_offset, info[i].cluster});
    hb_buffer_destroy(buf);
    hb_font_destroy(font);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return out;
}

unsigned nominal_glyph(const std::string& file, char32_t cp)
{
    FT_Library lib = nullptr;
    FT_Init_FreeType(&lib);
    FT_Face face = nullptr;
    unsigned index = 0;
    if (FT_New_Face(lib, file.c_str(), 0, &face) == 0) {
        index = FT_Get_Char_Index(face, cp);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return index;
}

std::string basename_of(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

// Draws text with TextOut in the named face and returns what was drawn; skips the test when
// the face's font file is not the one asked for (the font is not installed).
#define DRAW_OR_SKIP(out, bm, face_name, font_file, text)                                                              \
    do {                                                                                                               \
        Recording rec;                                                                                                 \
        ASSERT_TRUE(TextOutA((bm).dc, 5, 5, (text).data(), static_cast<int>((text).size())));                          \
        out = rec.glyphs;                                                                                              \
        ASSERT_FALSE(out.empty());                                                                                     \
        if (basename_of(out[0].file) != (font_file)) {                                                                 \
            GTEST_SKIP() << "font " << (face_name) << " (" << (font_file)                                              \
                         << ") is not installed: scripts/setup.sh installs it";                                        \
        }                                                                                                              \
    } while (0)

struct ShapingCase {
    const char* name;
    const char* face;
    const char* file;
    std::string text;
    const char* features;  // those HarfBuzz is given for the same output
};

const ShapingCase kShapingCases[] = {
    {"Arabic", "KacstOne", "KacstOne.ttf", "\u0645\u0631\u062d\u0628\u0627", nullptr},
    {"Devanagari", "Lohit Devanagari", "Lohit-Devanagari.ttf", "\u0928\u092e\u0938\u094d\u0924\u0947", nullptr},
    // Simple scripts get neither kerning nor ligatures, shaped or not.
    {"CombiningAccent", "DejaVu Sans", "DejaVuSans.ttf", "e\u0301", "-kern,-liga,-clig"},
    {"PlainFi", "DejaVu Sans", "DejaVuSans.ttf", "fi", "-kern,-liga,-clig"},
    {"PlainFiLigature", "DejaVu Sans", "DejaVuSans.ttf", "\ufb01", "-kern,-liga,-clig"},
    {"PlainDialogFace", "Liberation Sans", "LiberationSans-Regular.ttf", "AVATAR Wolf, fi ffl 0123 y.", "-kern,-liga,-clig"},
};

class TextShaping : public ::testing::TestWithParam<ShapingCase> {};

TEST_P(TextShaping, DrawnGlyphsAreHarfBuzzsOwn)
{
    const ShapingCase& c = GetParam();
    if (!win32::gdi::shaping_available())
        GTEST_SKIP() << "HarfBuzz or FriBidi is not installed";
    Bitmap bm(300, 60);
    bm.use_font(c.face, 24);
    std::vector<DrawnGlyph> drawn;
    DRAW_OR_SKIP(drawn, bm, c.face, c.file, c.text);
    std::vector<HbGlyph> expected = harfbuzz(drawn[0].file, drawn[0].pixel_size, c.text, c.features);
    ASSERT_EQ(drawn.size(), expected.size()) << c.text;
    std::int64_t pen = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(drawn[i].index, expected[i].index);
        EXPECT_EQ(drawn[i].advance, expected[i].advance);
        EXPECT_EQ(drawn[i].x_offset, expected[i].x_offset);
        EXPECT_EQ(drawn[i].y_offset, expected[i].y_offset);
        // HarfBuzz's clusters, where the caret may stop, but a conjunct is one.
        EXPECT_LE(drawn[i].cluster, expected[i].cluster);
        EXPECT_EQ(drawn[i].x, 5 + static_cast<int>((pen + expected[i].x_offset + 32) >> 6));
        pen += expected[i].advance;
    }
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32A(bm.dc, c.text.data(), static_cast<int>(c.text.size()), &size));
    EXPECT_EQ(size.cx, static_cast<int>((pen + 32) >> 6));
}

INSTANTIATE_TEST_SUITE_P(Texts, TextShaping, ::testing::ValuesIn(kShapingCases),
                         [](const ::testing::TestParamInfo<ShapingCase>& info) { return info.param.name; });

TEST(TextShapingFi, TheFaceHasTheLigatureThatThePlainPathLeavesAlone)
{
    if (!win32::gdi::shaping_available())
        GTEST_SKIP() << "HarfBuzz or FriBidi is not installed";
    Bitmap bm(300, 60);
    bm.use_font("DejaVu Sans", 24);
    std::vector<DrawnGlyph> drawn;
    const std::string fi = "fi";
    DRAW_OR_SKIP(drawn, bm, "DejaVu Sans", "DejaVuSans.ttf", fi);
    // With its default features HarfBuzz would join the two letters.
    std::vector<HbGlyph> joined = harfbuzz(drawn[0].file, drawn[0].pixel_size, fi, nullptr);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].index, nominal_glyph(drawn[0].file, U'\uFB01'));
    EXPECT_EQ(drawn.size(), 2u);
}

TEST(TextShapingArabic, IsDrawnRightToLeftAndJoined)
{
    if (!win32::gdi::shaping_available())
        GTEST_SKIP() << "HarfBuzz or FriBidi is not installed";
    Bitmap bm(300, 60);
    bm.use_font("KacstOne", 24);
    const std::string word = "\u0645\u0631\u062d\u0628\u0627";
    std::vector<DrawnGlyph> drawn;
    DRAW_OR_SKIP(drawn, bm, "KacstOne", "KacstOne.ttf", word);
    ASSERT_EQ(drawn.size(), 5u);
    std::u32string letters = U"\u0645\u0631\u062d\u0628\u0627";
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(drawn[i].rtl);
        // Left to right on screen is last to first in the text.
        EXPECT_EQ(drawn[i].cluster, 2 * (drawn.size() - 1 - i));
        if (i > 0) {
            EXPECT_GT(drawn[i].x, drawn[i - 1].x);
        }
        // Every letter of the word is in a joining form: none is the isolated one.
        EXPECT_NE(drawn[i].index, nominal_glyph(drawn[i].file, letters[drawn[i].cluster / 2]));
    }
}

TEST(TextShapingArabic, EveryTextCallDrawsTheSameGlyphs)
{
    if (!win32::gdi::shaping_available())
        GTEST_SKIP() << "HarfBuzz or FriBidi is not installed";
    Bitmap bm(300, 60);
    bm.use_font("KacstOne", 24);
    const std::string word = "\u0645\u0631\u062d\u0628\u0627";
    std::vector<DrawnGlyph> reference;
    DRAW_OR_SKIP(reference, bm, "KacstOne", "KacstOne.ttf", word);
    auto indices = [](const std::vector<DrawnGlyph>& g) {
        std::vector<unsigned> out;
        for (const DrawnGlyph& d : g)
            out.push_back(d.index);
        return out;
    };
    Recording ext;
    ASSERT_TRUE(ExtTextOutA(bm.dc, 5, 5, 0, nullptr, word.data(), static_cast<UINT>(word.size()), nullptr));
    EXPECT_EQ(indices(ext.glyphs), indices(reference));
    Recording draw;
    RECT r{5, 5, 295, 55};
    ASSERT_GT(DrawTextA(bm.dc, word.data(), -1, &r, DT_SINGLELINE | DT_NOPREFIX), 0);
    EXPECT_EQ(indices(draw.glyphs), indices(ext.glyphs)) << "what ExtTextOut drew, then DrawText after it";
}

// The byte offset of the n-th occurrence of piece in text.
std::size_t at(const std::string& text, const std::string& piece, int nth = 0)
{
    std::size_t p = text.find(piece);
    while (nth-- > 0)
        p = text.find(piece, p + 1);
    return p;
}

TEST(TextShapingBidi, MixedLineComesOutInVisualOrder)
{
    if (!win32::gdi::shaping_available())
        GTEST_SKIP() << "HarfBuzz or FriBidi is not installed";
    Bitmap bm(400, 60);
    bm.use_font("DejaVu Sans", 20);
    const std::string line = "abc \u0645\u0631\u062d\u0628\u0627 123";
    std::vector<DrawnGlyph> drawn;
    DRAW_OR_SKIP(drawn, bm, "DejaVu Sans", "DejaVuSans.ttf", line);
    std::vector<std::size_t> clusters;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        clusters.push_back(drawn[i].cluster);
        if (i > 0) {
            EXPECT_GE(drawn[i].x, drawn[i - 1].x) << "drawn left to right";
        }
    }
    // "abc " first, then the number, the space before it, and the word from its last letter.
    std::vector<std::size_t> expected = {0, 1, 2, 3, at(line, "1"), at(line, "2"), at(line, "3"), at(line, " ", 1)};
    for (std::size_t letter = 5; letter-- > 0;)
        expected.push_back(4 + 2 * letter);
    EXPECT_EQ(clusters, expected);

}

TEST(TextShapingBidi, ParagraphDirectionIsTheFirstStrongCharactersUnlessTheCallSaysRightToLeft)
{
    if (!win32::gdi::shaping_available())
        GTEST_SKIP() << "HarfBuzz or FriBidi is not installed";
    Bitmap bm(400, 60);
    bm.use_font("DejaVu Sans", 20);
    const std::string alef = "ا";
    struct Case {
        std::string text;
        UINT eto;
        UINT dt;
        std::vector<std::size_t> clusters;  // left to right
    } cases[] = {
        {"abc!", 0, 0, {0, 1, 2, 3}},
        // A neutral at the end takes the paragraph's direction: left of the text when that is
        // right to left.
        {"abc!", ETO_RTLREADING, DT_RTLREADING, {3, 0, 1, 2}},
        {alef + " a!", 0, 0, {4, 3, 2, 0}},
        {"a " + alef + "!", 0, 0, {0, 1, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + (c.eto ? " right to left" : ""));
        for (int call = 0; call < 2; ++call) {
            Recording rec;
            RECT r{0, 0, 400, 60};
            if (call == 0)
                ASSERT_TRUE(ExtTextOutA(bm.dc, 0, 0, c.eto, nullptr, c.text.data(), static_cast<UINT>(c.text.size()),
                                        nullptr));
            else
                ASSERT_GT(DrawTextA(bm.dc, c.text.data(), -1, &r, c.dt | DT_SINGLELINE | DT_NOPREFIX), 0);
            std::vector<std::size_t> clusters;
            for (const DrawnGlyph& g : rec.glyphs)
                clusters.push_back(g.cluster);
            EXPECT_EQ(clusters, c.clusters) << (call ? "DrawText" : "ExtTextOut");
        }
    }
}

}  // namespace

namespace {

TEST(TextShapingBidi, WrappedLinesKeepTheParagraphsDirection)
{
    if (!win32::gdi::shaping_available())
        GTEST_SKIP() << "HarfBuzz or FriBidi is not installed";
    Bitmap bm(400, 100);
    bm.use_font("DejaVu Sans", 20);
    const std::string word = "\u0645\u0631\u062d\u0628\u0627";
    const std::string text = word + " abc!";
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32A(bm.dc, word.data(), static_cast<int>(word.size()), &size));
    RECT r{0, 0, size.cx + 2, 100};
    Recording rec;
    ASSERT_GT(DrawTextA(bm.dc, text.data(), -1, &r, DT_WORDBREAK | DT_NOPREFIX), 0);
    ASSERT_FALSE(rec.glyphs.empty());
    std::vector<std::size_t> second;
    for (const DrawnGlyph& g : rec.glyphs)
        if (g.y > rec.glyphs.front().y)
            second.push_back(g.cluster);
    // "abc!" on a line of its own, in the paragraph's right-to-left order: "!" on the left.
    std::size_t a = text.find("abc");
    EXPECT_EQ(second, (std::vector<std::size_t>{a + 3, a, a + 1, a + 2}));
}

}  // namespace
