// Text is measured from the glyphs' advances alone and a glyph is rendered only when it is drawn.
// The advances must be the ones the light hinter gives when it loads and renders the glyph, which
// this file does itself over the same font file, so that layout and pixels stay as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "gdi/dc.h"
#include "gdi/font.h"
#include "win32/windows.h"

namespace {

using win32::gdi::SizedFace;

// The dialog's own texts, its caption and the letters its base units are measured from.
const char* const kDialogTexts[] = {
    "Quorvel",
    "Call Window Message",
    "Window Message Call Successful.",
    "Call Window Message with Parameter Passing",
    "wParam :",
    "lParam :",
    "Window message called with parameters",
    "Window Message Call Successul.",
    "Incoming Parameter values...",
    "wParam:",
    "lParam:",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz",
};

std::string printable_ascii()
{
    std::string s;
    for (char c = 0x20; c < 0x7F; ++c)
        s += c;
    return s;
}

struct Rendered {
    int advance = 0;
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> coverage;
};

// A glyph loaded and rendered the way the text path always has: light hinting, grey levels.
Rendered render(FT_Face face, char32_t cp, bool embolden)
{
    Rendered r;
    EXPECT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, cp), FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT), 0);
    FT_GlyphSlot slot = face->glyph;
    if (embolden)
        FT_Outline_Embolden(&slot->outline, 1 << 6);
    r.advance = static_cast<int>((slot->advance.x + 32) >> 6) + (embolden ? 1 : 0);
    EXPECT_EQ(FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL), 0);
    EXPECT_EQ(slot->bitmap.pixel_mode, FT_PIXEL_MODE_GRAY);
    r.left = slot->bitmap_left;
    r.top = slot->bitmap_top;
    r.width = static_cast<int>(slot->bitmap.width);
    r.height = static_cast<int>(slot->bitmap.rows);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            r.coverage.push_back(slot->bitmap.buffer[y * slot->bitmap.pitch + x]);
    return r;
}

// The dialog font's size in pixels, rounded as a dialog template's point size is.
int points_to_pixels(int points, int dpi)
{
    return (points * dpi + 36) / 72;
}

LOGFONTA dialog_font(int points, int dpi, const char* face, int weight, bool italic)
{
    LOGFONTA lf{};
    lf.lfHeight = -points_to_pixels(points, dpi);
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

struct FontCase {
    const char* face;
    int weight;
    bool italic;
};

// The dialog font in each style, the face it falls back to when Liberation is missing, and a
// face of another format (PostScript outlines, where fontconfig finds them).
const FontCase kFonts[] = {
    {"MS Shell Dlg", FW_NORMAL, false},
    {"MS Shell Dlg", FW_BOLD, false},
    {"MS Shell Dlg", FW_NORMAL, true},
    {"DejaVu Sans", FW_NORMAL, false},
    {"DejaVu Sans", FW_BOLD, false},
    {"Nimbus Sans", FW_NORMAL, false},
};

class FreeType {
public:
    FreeType() { FT_Init_FreeType(&lib_); }
    ~FreeType()
    {
        if (face_)
            FT_Done_Face(face_);
        FT_Done_FreeType(lib_);
    }
    FT_Face open(const std::string& file, int pixel_size)
    {
        if (face_)
            FT_Done_Face(face_);
        face_ = nullptr;
        if (FT_New_Face(lib_, file.c_str(), 0, &face_) != 0)
            return face_ = nullptr;
        FT_Set_Pixel_Sizes(face_, 0, pixel_size);
        return face_;
    }

private:
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
};

TEST(FontAdvances, MatchTheLoadedAndRenderedGlyphsAt96And192Dpi)
{
    std::string chars = printable_ascii();
    for (const char* text : kDialogTexts)
        chars += text;
    FreeType ft;
    for (int dpi : {96, 192})
        for (const FontCase& c : kFonts) {
            SCOPED_TRACE(std::string(c.face) + " weight " + std::to_string(c.weight) + (c.italic ? " italic" : "") +
                         " at " + std::to_string(dpi) + " dpi");
            SizedFace* face = win32::gdi::realize_font(dialog_font(8, dpi, c.face, c.weight, c.italic), dpi);
            ASSERT_NE(face, nullptr);
            if (face->file_of(0).empty())
                GTEST_SKIP() << "no font installed";
            FT_Face own = ft.open(face->file_of(0), face->pixel_size);
            ASSERT_NE(own, nullptr) << face->file_of(0);
            // Measured first, before any glyph of the face is rendered.
            std::vector<int> measured;
            for (unsigned char ch : chars)
                measured.push_back(face->advance(ch));
            for (std::size_t i = 0; i < chars.size(); ++i) {
                char32_t cp = static_cast<unsigned char>(chars[i]);
                Rendered want = render(own, cp, face->emboldened);
                EXPECT_EQ(measured[i], want.advance) << "U+" << std::hex << static_cast<unsigned>(cp);
                const win32::gdi::Glyph& got = face->glyph(cp);
                EXPECT_EQ(got.advance, want.advance) << "U+" << std::hex << static_cast<unsigned>(cp);
                EXPECT_EQ(got.left, want.left);
                EXPECT_EQ(got.top, want.top);
                EXPECT_EQ(got.width, want.width);
                EXPECT_EQ(got.height, want.height);
                EXPECT_EQ(got.coverage, want.coverage) << "U+" << std::hex << static_cast<unsigned>(cp);
            }
        }
}

TEST(FontAdvances, EveryGlyphOfTheDialogFontAdvancesAsTheLoadedGlyphDoes)
{
    FreeType ft;
    for (int dpi : {96, 192})
        for (const FontCase& c : kFonts) {
            if (std::strcmp(c.face, "MS Shell Dlg") != 0)
                continue;
            SizedFace* face = win32::gdi::realize_font(dialog_font(8, dpi, c.face, c.weight, c.italic), dpi);
            ASSERT_NE(face, nullptr);
            if (face->file_of(0).empty())
                GTEST_SKIP() << "no font installed";
            FT_Face own = ft.open(face->file_of(0), face->pixel_size);
            ASSERT_NE(own, nullptr) << face->file_of(0);
            int wrong = 0;
            for (FT_Long index = 0; index < own->num_glyphs; ++index) {
                ASSERT_EQ(FT_Load_Glyph(own, static_cast<FT_UInt>(index), FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT), 0);
                int loaded = static_cast<int>((own->glyph->advance.x + 32) >> 6) + (face->emboldened ? 1 : 0);
                if (face->advance_at({0, static_cast<unsigned>(index)}) != loaded)
                    ++wrong;
            }
            EXPECT_EQ(wrong, 0) << face->file_of(0) << " at " << dpi << " dpi, of " << own->num_glyphs << " glyphs";
        }
}

TEST(FontAdvances, ExtentsOfTheDialogTextsAreTheSumsOfTheRenderedAdvances)
{
    FreeType ft;
    std::uint32_t pixel = 0;
    for (int dpi : {96, 192}) {
        display::PixelBuffer buffer{&pixel, 1, 1, 1};
        HDC dc = win32::gdi::create_buffer_dc(buffer, dpi);
        HFONT font = CreateFontA(-points_to_pixels(8, dpi), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                                 "MS Shell Dlg");
        HGDIOBJ old = SelectObject(dc, font);
        SizedFace* face = win32::gdi::dc_font(*win32::gdi::dc_from_handle(dc));
        ASSERT_NE(face, nullptr);
        FT_Face own = face->file_of(0).empty() ? nullptr : ft.open(face->file_of(0), face->pixel_size);
        if (!own)
            GTEST_SKIP() << "no font installed";
        for (const char* text : kDialogTexts) {
            int sum = 0;
            for (const char* p = text; *p; ++p)
                sum += render(own, static_cast<unsigned char>(*p), face->emboldened).advance;
            SIZE size{};
            ASSERT_TRUE(GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size));
            EXPECT_EQ(size.cx, sum) << text << " at " << dpi << " dpi";
        }
        SelectObject(dc, old);
        DeleteObject(font);
        win32::gdi::delete_dc(dc);
    }
}

TEST(FontAdvances, MeasuringRendersNoGlyphAndDrawingRendersEachOnce)
{
    // A size no other test here asks for, so that the face starts with nothing rendered.
    std::vector<std::uint32_t> pixels(300 * 40, 0x00FFFFFF);
    display::PixelBuffer buffer{pixels.data(), 300, 40, 300};
    HDC dc = win32::gdi::create_buffer_dc(buffer, 96);
    HFONT font = CreateFontA(-17, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Shell Dlg");
    HGDIOBJ old = SelectObject(dc, font);
    SizedFace* face = win32::gdi::dc_font(*win32::gdi::dc_from_handle(dc));
    ASSERT_NE(face, nullptr);
    if (face->file_of(0).empty())
        GTEST_SKIP() << "no font installed";
    const char* text = "Window Message Call Successful.";
    std::size_t before = face->rendered_glyphs();

    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size));
    RECT box{0, 0, 300, 40};
    DrawTextA(dc, text, -1, &box, DT_CALCRECT | DT_SINGLELINE);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    EXPECT_EQ(face->rendered_glyphs(), before);

    std::set<char> distinct(text, text + std::strlen(text));
    ASSERT_TRUE(TextOutA(dc, 2, 2, text, static_cast<int>(std::strlen(text))));
    EXPECT_EQ(face->rendered_glyphs(), before + distinct.size());
    box = RECT{0, 0, 300, 40};
    DrawTextA(dc, text, -1, &box, DT_SINGLELINE);
    EXPECT_EQ(face->rendered_glyphs(), before + distinct.size());

    SelectObject(dc, old);
    DeleteObject(font);
    win32::gdi::delete_dc(dc);
}

}  // namespace
