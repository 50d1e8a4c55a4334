// A laid-out line as the edit control uses it: where the caret may stand, the x of each stop,
// the stop a click lands on, and the pieces a selected range covers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gdi/font.h"
#include "gdi/text_layout.h"
#include "win32/windows.h"

namespace {

using win32::gdi::TextLine;

win32::gdi::SizedFace* face(const char* name, int pixels = 20)
{
    LOGFONTA lf{};
    lf.lfHeight = -pixels;
    lf.lfWeight = FW_NORMAL;
    std::strncpy(lf.lfFaceName, name, LF_FACESIZE - 1);
    return win32::gdi::realize_font(lf, 96);
}

bool from_file(win32::gdi::SizedFace* f, const char* file)
{
    std::string path = f ? f->file_of(0) : std::string();
    return path.size() >= std::strlen(file) && path.compare(path.size() - std::strlen(file), std::string::npos, file) == 0;
}

int width(win32::gdi::SizedFace& f, const std::string& text)
{
    return TextLine::lay_out(f, text).width();
}

const std::string kArabic = "\u0645\u0631\u062d\u0628\u0627";  // five letters of two bytes each
const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // 4 + 3 + 4 + 3 + 4 bytes

TEST(TextLayout, CaretStopsFallBetweenClustersOnly)
{
    if (!win32::gdi::shaping_available())
        GTEST_SKIP() << "HarfBuzz or FriBidi is not installed";
    struct Case {
        const char* face;
        const char* file;
        std::string text;
        std::vector<std::size_t> stops;
    } cases[] = {
        {"DejaVu Sans", "DejaVuSans.ttf", "abc " + kArabic + " 123", {0, 1, 2, 3, 4, 6, 8, 10, 12, 14, 15, 16, 17, 18}},
        {"DejaVu Sans", "DejaVuSans.ttf", "e\u0301x", {0, 3, 4}},
        {"DejaVu Sans", "DejaVuSans.ttf", "a" + kFamily + "b", {0, 1, 19, 20}},
        {"DejaVu Sans", "DejaVuSans.ttf", "a\U0001F44D\U0001F3FD!", {0, 1, 9, 10}},  // a thumb with a skin tone
        // The conjunct with its vowel sign is one stop.
        {"Lohit Devanagari", "Lohit-Devanagari.ttf", "\u0928\u092e\u0938\u094d\u0924\u0947", {0, 3, 6, 18}},
        {"DejaVu Sans", "DejaVuSans.ttf", "", {0}},
        {"DejaVu Sans", "DejaVuSans.ttf", "plain", {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        win32::gdi::SizedFace* f = face(c.face);
        if (!from_file(f, c.file)) {
            std::printf("skipped: font %s is not installed (scripts/setup.sh installs it)\n", c.face);
            continue;
        }
        TextLine line = TextLine::lay_out(*f, c.text);
        EXPECT_EQ(line.caret_stops(), c.stops);
        // Inside a cluster the caret is where the cluster starts.
        std::vector<std::size_t> stops = line.caret_stops();
        for (std::size_t i = 0; i + 1 < stops.size(); ++i)
            for (std::size_t b = stops[i]; b < stops[i + 1]; ++b)
                EXPECT_EQ(line.x_of(b), line.x_of(stops[i])) << b;
        // Each stop is where a click at its own x lands, where one x is one place in the text:
        // at a change of direction it is two.
        bool one_direction = true;
        for (const auto& run : line.runs())
            one_direction = one_direction && !run.rtl;
        for (std::size_t s : stops) {
            if (!one_direction)
                break;
            int x = line.x_of(s);
            std::size_t hit = line.offset_at(x);
            EXPECT_EQ(line.x_of(hit), x) << s;
        }
    }
}

TEST(TextLayout, MixedLineCaretClickAndSelection)
{
    if (!win32::gdi::shaping_available())
        GTEST_SKIP() << "HarfBuzz or FriBidi is not installed";
    win32::gdi::SizedFace* f = face("DejaVu Sans");
    if (!from_file(f, "DejaVuSans.ttf"))
        GTEST_SKIP() << "font DejaVu Sans is not installed (scripts/setup.sh installs it)";
    const std::string text = "abc " + kArabic + " 123";
    TextLine line = TextLine::lay_out(*f, text);
    // On screen: "abc ", "123", the space, then the word from its last letter to its first.
    const int latin = width(*f, "abc "), digits = width(*f, "123"), space = width(*f, " "), word = width(*f, kArabic);
    const int one = width(*f, "1"), ab = width(*f, "ab");
    ASSERT_EQ(line.width(), latin + digits + space + word);
    const int word_left = latin + digits + space;

    struct Stop {
        std::size_t offset;
        int x;
    } stops[] = {
        {0, 0},
        {3, width(*f, "abc")},
        {4, word_left + word},  // before the first letter: the word's right edge
        {14, word_left},        // the space after the word goes right to left with it
        {15, latin},            // the number keeps its own order
        {16, latin + one},
        {18, latin + digits},   // the end: after the last digit
    };
    for (const Stop& s : stops)
        EXPECT_EQ(line.x_of(s.offset), s.x) << s.offset;

    struct Click {
        int x;
        std::size_t offset;
    } clicks[] = {
        {-50, 0},
        {1, 0},
        {latin + 1, 15},               // the left half of "1"
        {latin + one - 1, 16},         // its right half
        {word_left + word - 1, 4},     // the right half of the first letter: before it
        {word_left + 1, 14},           // the left half of the last letter: after it
        {line.width() + 50, 4},        // beyond the right end: the word's first letter is there
    };
    for (const Click& c : clicks)
        EXPECT_EQ(line.offset_at(c.x), c.offset) << c.x;

    struct Range {
        std::size_t begin, end;
        std::vector<RECT> rects;
    } ranges[] = {
        {4, 14, {{word_left, 0, word_left + word, 10}}},
        // "c ", the word, its space and "1": "c 1" on the left, the space and the word on the right.
        {2, 16, {{ab, 0, latin + one, 10}, {latin + digits, 0, line.width(), 10}}},
        // Ends inside letters take the whole letters: the first two, at the word's right end.
        {5, 7, {{line.x_of(8), 0, word_left + word, 10}}},
        {0, 0, {}},
    };
    for (const Range& r : ranges) {
        std::vector<RECT> got = line.range_rects(r.begin, r.end, 0, 10);
        ASSERT_EQ(got.size(), r.rects.size()) << r.begin << ".." << r.end;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].left, r.rects[i].left) << r.begin << ".." << r.end;
            EXPECT_EQ(got[i].right, r.rects[i].right) << r.begin << ".." << r.end;
        }
    }
}

TEST(TextLayout, ExtentsPerByteNeverSplitACluster)
{
    if (!win32::gdi::shaping_available())
        GTEST_SKIP() << "HarfBuzz or FriBidi is not installed";
    win32::gdi::SizedFace* f = face("DejaVu Sans");
    if (!from_file(f, "DejaVuSans.ttf"))
        GTEST_SKIP() << "font DejaVu Sans is not installed (scripts/setup.sh installs it)";
    const std::string text = "e\u0301" + kFamily + "x";
    TextLine line = TextLine::lay_out(*f, text);
    std::vector<int> extents = line.logical_extents();
    ASSERT_EQ(extents.size(), text.size());
    int e_accent = width(*f, "e\u0301");
    for (std::size_t b = 0; b < 3; ++b)
        EXPECT_EQ(extents[b], e_accent) << b;
    for (std::size_t b = 3; b < 21; ++b)
        EXPECT_EQ(extents[b], extents[3]) << b;
    EXPECT_EQ(extents.back(), line.width());
}

}  // namespace
