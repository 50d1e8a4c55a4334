// The classic control look, checked by rules on pixels the test owns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gdi/dc.h"
#include "gdi/style_painter.h"
#include "win32/windows.h"

namespace {

// Paints each classic control style into a small in-memory bitmap and checks the result by
// sampling pixels and counting those that match a rule. A test builds a Bitmap, hands its DC to a
// win32::style painter, then reads the same pixel memory back as COLORREF values to compare with
// GetSysColor. No reference images are involved: expected colours come from the system palette and
// positions from the font metrics. Bitmaps start filled with the paper colour, so a pixel still
// holding it was left unpainted.
constexpr std::uint32_t kPaper = 0x00123456;
const COLORREF kPaperColour = win32::gdi::to_colorref(kPaper);

// The DC draws straight into the pixels vector, so the vector must keep its size and outlive the
// DC. The DC is therefore created in the constructor body, once the vector is filled, and deleted
// before the members go.
struct Bitmap {
    Bitmap(int w, int h, int dpi = 96) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, kPaper)
    {
        dc = win32::gdi::create_buffer_dc(display::PixelBuffer{pixels.data(), w, h, w}, dpi);
    }
    ~Bitmap() { win32::gdi::delete_dc(dc); }
    // Does no bounds check; callers must stay within width and height.
    COLORREF at(int x, int y) const { return win32::gdi::to_colorref(pixels[static_cast<std::size_t>(y) * width + x]); }
    // Right and bottom are exclusive, and the rectangle is clipped to the bitmap, so one that lies
    // outside counts as 0.
    template <typename Pred>
    int count(const RECT& r, Pred pred) const
    {
        int n = 0;
        // Adding 0L gives both arguments of std::max the type long, whatever the width of the RECT
        // fields.
        for (int y = std::max(0L + r.top, 0L); y < std::min<long>(r.bottom, height); ++y)
            for (int x = std::max(0L + r.left, 0L); x < std::min<long>(r.right, width); ++x)
                n += pred(at(x, y)) ? 1 : 0;
        return n;
    }
    RECT all() const { return RECT{0, 0, width, height}; }
    int width, height;
    std::vector<std::uint32_t> pixels;
    HDC dc;
};

COLORREF sys(int i)
{
    return GetSysColor(i);
}
// Channel sum below 192. The paper itself sums to 18 + 52 + 86 = 156 and so counts as dark, which
// means a dark count of 0 also shows that no paper is left in that area.
bool dark(COLORREF c)
{
    return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 64;
}

TEST(StylePushButton, FramesFollowTheState)
{
    // Flipping all 24 colour bits of the face gives the colour expected where the focus rectangle
    // is drawn.
    const COLORREF face = sys(COLOR_BTNFACE), white = sys(COLOR_BTNHIGHLIGHT), black = RGB(0, 0, 0),
                   shadow = sys(COLOR_BTNSHADOW), light = sys(COLOR_3DLIGHT), inverted = face ^ 0xFFFFFF;
    struct Case {
        const char* name;
        win32::style::PushButtonState state;
        COLORREF corner, second, far_corner, far_second, focus_spot;
    } cases[] = {
        {"normal", {}, white, light, black, shadow, face},
        {"default", {.is_default = true}, black, white, black, black, face},
        {"pressed", {.pressed = true}, shadow, face, shadow, face, face},
        {"pressed default", {.pressed = true, .is_default = true}, black, shadow, black, shadow, face},
        {"focused", {.focused = true}, white, light, black, shadow, inverted},
    };
    for (const Case& c : cases) {
        Bitmap bm(80, 24);
        // The empty caption keeps glyphs off the sampled pixels.
        win32::style::paint_push_button(bm.dc, bm.all(), "", c.state);
        EXPECT_EQ(bm.at(0, 0), c.corner) << c.name;
        EXPECT_EQ(bm.at(1, 1), c.second) << c.name;
        EXPECT_EQ(bm.at(79, 23), c.far_corner) << c.name;
        EXPECT_EQ(bm.at(78, 22), c.far_second) << c.name;
        // A default button has a black outline one pixel wide outside its usual edge, which moves
        // the focus spot in from 3 to 4.
        int inset = c.state.is_default ? 4 : 3;
        EXPECT_EQ(bm.at(inset, inset), c.focus_spot) << c.name;
        EXPECT_EQ(bm.count(bm.all(), [](COLORREF p) { return p == kPaperColour; }), 0) << c.name << " paints it all";
    }
}

TEST(StylePushButton, CaptionIsCentredAndGreyedWhenDisabled)
{
    Bitmap bm(120, 24);
    win32::style::paint_push_button(bm.dc, bm.all(), "OK", {});
    // The mean x of the dark pixels stands for the caption's centre, expected near 120 / 2 = 60.
    // The outer two pixels on each side are skipped because the button's dark edges would join the
    // sum.
    long sum = 0, n = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 2; x < 118; ++x)
            if (dark(bm.at(x, y)) && y > 1 && y < 22) {
                sum += x;
                ++n;
            }
    // Stops the test here when too little is drawn, which also keeps the division below from
    // having n = 0.
    ASSERT_GT(n, 5);
    EXPECT_NEAR(static_cast<double>(sum) / n, 60, 3);

    Bitmap off(120, 24);
    win32::style::paint_push_button(off.dc, off.all(), "OK", {.enabled = false});
    // Leaves out the frame, whose own black and highlight pixels would upset both counts.
    RECT inside{3, 3, 117, 21};
    EXPECT_EQ(off.count(inside, dark), 0) << "no black caption";
    EXPECT_GT(off.count(inside, [](COLORREF c) { return c == RGB(255, 255, 255); }), 0) << "etched highlight";
}

TEST(StyleCheckBox, FocusRectangleFramesTheText)
{
    for (bool focused : {false, true}) {
        Bitmap bm(200, 20);
        win32::style::paint_check_box(bm.dc, bm.all(), "Window Message Call Successful.", {.focused = focused});
        RECT text = win32::style::check_box_text_rect(bm.dc, bm.all(), "Window Message Call Successful.");
        RECT box = win32::style::check_box_rect(bm.dc, bm.all());
        EXPECT_GT(text.left, box.right);
        EXPECT_GT(text.right - text.left, 100);
        // The top left pixel of the text rectangle is a lit dot of the focus pattern when focused,
        // and plain face colour otherwise.
        COLORREF corner = bm.at(text.left, text.top);
        EXPECT_EQ(corner, focused ? (sys(COLOR_BTNFACE) ^ 0xFFFFFF) : sys(COLOR_BTNFACE));
        EXPECT_GT(bm.count(text, dark), 20) << "the caption is drawn";
    }
}

TEST(StyleCheckBox, LongTextWrapsWhenThereIsRoom)
{
    const char* text = "Window Message Call Successful.";
    // Same width, different heights, so only the room for a second line differs.
    Bitmap one(90, 14), two(90, 40);
    win32::style::paint_check_box(one.dc, one.all(), text, {});
    win32::style::paint_check_box(two.dc, two.all(), text, {});
    TEXTMETRICA tm{};
    GetTextMetricsA(two.dc, &tm);
    // Starts at x = 20 to keep the box itself out of the count, and just below the height of one
    // text line.
    RECT lower{20, tm.tmHeight + 2, 90, 40};
    EXPECT_GT(two.count(lower, dark), 10) << "a second line in a tall box";
    EXPECT_GT(one.count(one.all(), dark), 10);
}

TEST(StyleGroupBox, EtchedFrameBrokenBehindTheCaption)
{
    Bitmap bm(200, 60);
    win32::style::paint_group_box(bm.dc, bm.all(), "Window message", true);
    TEXTMETRICA tm{};
    GetTextMetricsA(bm.dc, &tm);
    // The top edge of the frame runs through the middle of the caption's height: a shadow row with
    // a highlight row right under it.
    int line = tm.tmHeight / 2;
    EXPECT_EQ(bm.at(2, line), sys(COLOR_BTNSHADOW));
    EXPECT_EQ(bm.at(2, line + 1), sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(bm.at(0, 59), sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(bm.at(190, line), sys(COLOR_BTNSHADOW)) << "the line resumes after the caption";
    SIZE caption{};
    GetTextExtentPoint32A(bm.dc, "Window message", 14, &caption);
    // One row high, on the highlight row under the caption. Had the frame not been broken there,
    // its highlight would be counted.
    RECT gap{8, line + 1, 8 + caption.cx, line + 2};
    EXPECT_EQ(bm.count(gap, [](COLORREF c) { return c == RGB(255, 255, 255); }), 0);
    EXPECT_GT(bm.count(RECT{8, 0, 8 + caption.cx, tm.tmHeight}, dark), 20);
    EXPECT_EQ(bm.at(100, 40), kPaperColour) << "the inside is left to what lies behind";
}

TEST(StyleEditFrame, SunkenTwoPixelEdgeAroundAWhiteInterior)
{
    for (bool enabled : {true, false}) {
        Bitmap bm(50, 20);
        // The returned rectangle is the area inside the edge: 50 by 20 less two pixels per side
        // gives 2, 2, 48, 18. Its right and bottom are exclusive, so pixel 48, 18 already belongs
        // to the frame.
        RECT inner = win32::style::paint_edit_frame(bm.dc, bm.all(), enabled);
        EXPECT_EQ(inner.left, 2);
        EXPECT_EQ(inner.top, 2);
        EXPECT_EQ(inner.right, 48);
        EXPECT_EQ(inner.bottom, 18);
        EXPECT_EQ(bm.at(0, 0), sys(COLOR_BTNSHADOW));
        EXPECT_EQ(bm.at(1, 1), sys(COLOR_3DDKSHADOW));
        EXPECT_EQ(bm.at(49, 19), sys(COLOR_BTNHIGHLIGHT));
        EXPECT_EQ(bm.at(48, 18), sys(COLOR_3DLIGHT));
        EXPECT_EQ(bm.at(25, 10), sys(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    }
}

TEST(StyleStatic, LeftTextWrapsOnlyWhenTheStyleSaysSo)
{
    const char* text = "Incoming Parameter values and more words";
    struct Case {
        DWORD style;
        bool second_line;
    } cases[] = {{SS_LEFT, true}, {SS_CENTER, true}, {SS_LEFTNOWORDWRAP, false}, {SS_SIMPLE, false}};
    for (const Case& c : cases) {
        Bitmap bm(70, 50);
        win32::style::paint_static_text(bm.dc, bm.all(), text, c.style, true);
        TEXTMETRICA tm{};
        GetTextMetricsA(bm.dc, &tm);
        // Everything below the first text line. For the styles that do not wrap, a count of 0
        // needs the background painted there as well, since bare paper is dark.
        RECT lower{0, tm.tmHeight, 70, 50};
        EXPECT_EQ(bm.count(lower, dark) > 0, c.second_line) << c.style;
        EXPECT_GT(bm.count(RECT{0, 0, 70, tm.tmHeight}, dark), 10) << c.style;
        EXPECT_EQ(bm.at(69, 49), sys(COLOR_BTNFACE));
    }
    Bitmap off(70, 20);
    win32::style::paint_static_text(off.dc, off.all(), "wParam :", SS_LEFT, false);
    EXPECT_EQ(off.count(off.all(), dark), 0);
    // A static control has no frame, so white pixels anywhere can be taken as the etched highlight
    // of the disabled text.
    EXPECT_GT(off.count(off.all(), [](COLORREF c) { return c == RGB(255, 255, 255); }), 0);
}

// Scaling is value * dpi / 96 to the nearest pixel: 13 at 120 DPI is 16.25 and gives 16. Nothing
// is painted, so the bitmap's size does not matter, only the DPI its DC was created with.
TEST(StyleScale, SizesFollowTheDpi)
{
    // 13 pixels at 96 DPI; 19.5 at 144 rounds up.
    struct Case {
        int dpi;
        int pixels;
    } cases[] = {{96, 13}, {120, 16}, {144, 20}, {192, 26}};
    for (const Case& c : cases) {
        Bitmap bm(4, 4, c.dpi);
        EXPECT_EQ(win32::style::scale(bm.dc, 13), c.pixels) << c.dpi;
    }
}

}  // namespace
