// Drawing rules checked on pixels the test owns, through a DC over them.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "gdi/dc.h"
#include "gdi/raster.h"
#include "gdi/style_painter.h"
#include "gdi/utf8.h"
#include "resource/icon.h"
#include "win32/windows.h"

namespace {

constexpr std::uint32_t kPaper = 0x00123456;  // a colour no rule below produces

struct Bitmap {
    Bitmap(int w, int h, int dpi = 96) : pixels(static_cast<std::size_t>(w) * h, kPaper)
    {
        display::PixelBuffer b{pixels.data(), w, h, w};
        dc = win32::gdi::create_buffer_dc(b, dpi);
        width = w;
        height = h;
    }
    ~Bitmap() { win32::gdi::delete_dc(dc); }
    COLORREF at(int x, int y) const { return win32::gdi::to_colorref(pixels[static_cast<std::size_t>(y) * width + x]); }
    // Pixels inside r that are darker than mid-grey.
    int dark_in(const RECT& r) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                COLORREF c = at(x, y);
                if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 96)
                    ++n;
            }
        return n;
    }
    int differing_from(std::uint32_t colour) const
    {
        int n = 0;
        for (std::uint32_t p : pixels)
            n += p != colour;
        return n;
    }
    std::vector<std::uint32_t> pixels;
    int width, height;
    HDC dc;
};

COLORREF sys(int i)
{
    return GetSysColor(i);
}

TEST(GdiCanvas, AMaskBlendsAsEachOfItsPixelsWouldThroughAClipOfSeveralRectangles)
{
    // A 9x7 mask with every kind of coverage: none, full, and partial levels in between.
    constexpr int kW = 9, kH = 7;
    std::vector<std::uint8_t> mask(kW * kH);
    for (int i = 0; i < kW * kH; ++i)
        mask[i] = static_cast<std::uint8_t>(i % 5 == 0 ? 0 : i % 7 == 0 ? 255 : (i * 37) % 256);
    // A clip with a hole and a separate piece, so that the mask crosses several rectangles.
    win32::gdi::Region clip(RECT{2, 2, 18, 14});
    clip.subtract(RECT{6, 5, 10, 8});
    clip.add(RECT{20, 0, 24, 4});
    struct Case {
        int x, y;
    } cases[] = {{4, 3}, {-3, -2}, {16, 10}, {17, -4}, {30, 30}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("at " + std::to_string(c.x) + "," + std::to_string(c.y));
        std::vector<std::uint32_t> a(24 * 16), b(24 * 16);
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = b[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0x00FFFFFF;
        win32::gdi::Canvas each({a.data(), 24, 16, 24}, clip);
        win32::gdi::Canvas whole({b.data(), 24, 16, 24}, clip);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                each.blend(c.x + x, c.y + y, 0x00A05010, mask[y * kW + x]);
        whole.blend_mask(c.x, c.y, kW, kH, mask.data(), 0x00A05010);
        EXPECT_EQ(a, b);
        RECT da = each.damage(), db = whole.damage();
        EXPECT_TRUE(EqualRect(&da, &db)) << db.left << "," << db.top << "," << db.right << "," << db.bottom;
    }
}

TEST(GdiCanvas, BlendingRoundsEveryChannelToTheNearestLevel)
{
    // Every destination level (across) under every coverage (down), for every ink level, each
    // channel checked against (ink * a + dst * (255 - a) + 127) / 255.
    std::vector<std::uint8_t> mask(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            mask[y * 256 + x] = static_cast<std::uint8_t>(y);
    std::vector<std::uint32_t> pixels(256 * 256);
    auto dst = [](unsigned x) { return (x << 16) | ((255 - x) << 8) | ((x * 7) & 0xFF); };
    auto expect = [](unsigned d, unsigned s, unsigned a) { return (s * a + d * (255 - a) + 127) / 255; };
    int wrong = 0;
    for (unsigned ink = 0; ink < 256; ++ink) {
        for (int y = 0; y < 256; ++y)
            for (unsigned x = 0; x < 256; ++x)
                pixels[y * 256 + x] = dst(x);
        win32::gdi::Canvas canvas({pixels.data(), 256, 256, 256}, win32::gdi::Region(RECT{0, 0, 256, 256}));
        std::uint32_t pixel = (ink << 16) | (((ink * 3) & 0xFF) << 8) | (255 - ink);
        canvas.blend_mask(0, 0, 256, 256, mask.data(), pixel);
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned x = 0; x < 256; ++x) {
                std::uint32_t got = pixels[a * 256 + x], d = dst(x);
                for (int shift : {0, 8, 16})
                    if (((got >> shift) & 0xFF) != expect((d >> shift) & 0xFF, (pixel >> shift) & 0xFF, a))
                        ++wrong;
            }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(GdiCanvas, BlendsOverOneBackgroundFollowEveryChangeOfInkAndBackground)
{
    // Text is mostly drawn in one ink over one background, many times over: every coverage
    // across, rows of two backgrounds in turn, and inks that come back after another one.
    std::vector<std::uint8_t> mask(256 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 256; ++x)
            mask[y * 256 + x] = static_cast<std::uint8_t>(x);
    const std::uint32_t backgrounds[] = {0x00C0C0C0, 0x00FFFFFF, 0x00000000, 0x00123456};
    const std::uint32_t inks[] = {0x00000000, 0x00FFFFFF, 0x00000000, 0x00808080, 0x00C0C0C0, 0x00000001};
    auto expect = [](unsigned d, unsigned s, unsigned a) { return (s * a + d * (255 - a) + 127) / 255; };
    int wrong = 0;
    std::vector<std::uint32_t> pixels(256 * 4);
    for (std::uint32_t ink : inks) {
        for (int y = 0; y < 4; ++y)
            std::fill_n(pixels.begin() + y * 256, 256, backgrounds[y]);
        win32::gdi::Canvas canvas({pixels.data(), 256, 4, 256}, win32::gdi::Region(RECT{0, 0, 256, 4}));
        canvas.blend_mask(0, 0, 256, 4, mask.data(), ink);
        // The same again over the first result: destinations that are blends themselves.
        canvas.blend_mask(0, 0, 256, 1, mask.data(), ink);
        for (int y = 0; y < 4; ++y)
            for (unsigned a = 0; a < 256; ++a) {
                for (int shift : {0, 8, 16}) {
                    unsigned d = (backgrounds[y] >> shift) & 0xFF, s = (ink >> shift) & 0xFF;
                    unsigned want = a == 0 ? d : expect(d, s, a);
                    if (y == 0 && a != 0)
                        want = a >= 255 ? s : expect(want, s, a);
                    if (((pixels[y * 256 + a] >> shift) & 0xFF) != want)
                        ++wrong;
                }
            }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(GdiRegion, ManyRectanglesCoverExactlyWhatTheOperationsLeave)
{
    // A grid of holes cut from a square, so that the region runs to dozens of rectangles (past
    // what is kept in place), checked pixel by pixel against a plain set of pixels after each
    // step, and in a copy and in what was moved.
    constexpr int kSide = 40;
    std::vector<bool> want(kSide * kSide, false);
    auto mark = [&](const RECT& r, bool on) {
        for (int y = std::max<int>(0, r.top); y < std::min<int>(kSide, r.bottom); ++y)
            for (int x = std::max<int>(0, r.left); x < std::min<int>(kSide, r.right); ++x)
                want[y * kSide + x] = on;
    };
    auto differing = [&](const win32::gdi::Region& region) {
        int n = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                n += region.contains(x, y) != want[y * kSide + x];
        return n;
    };
    win32::gdi::Region region(RECT{2, 2, 38, 38});
    mark(RECT{2, 2, 38, 38}, true);
    std::vector<std::size_t> sizes;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            const RECT hole{4 + 7 * i, 4 + 7 * j, 8 + 7 * i, 7 + 7 * j};
            region.subtract(hole);
            mark(hole, false);
            sizes.push_back(region.rects().size());
            ASSERT_EQ(differing(region), 0) << "after hole " << i << "," << j;
        }
    EXPECT_LT(sizes.front(), 8u);
    EXPECT_GT(sizes.back(), 20u);
    win32::gdi::Region copy = region;
    EXPECT_EQ(differing(copy), 0);
    region.add(RECT{10, 10, 20, 20});
    mark(RECT{10, 10, 20, 20}, true);
    EXPECT_EQ(differing(region), 0);
    region.intersect(RECT{0, 5, 30, 33});
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (y < 5 || y >= 33 || x >= 30)
                want[y * kSide + x] = false;
    EXPECT_EQ(differing(region), 0);
    win32::gdi::Region moved = std::move(region);
    EXPECT_EQ(differing(moved), 0);
    RECT b = moved.bounds();
    EXPECT_EQ(b.left, 2);
    EXPECT_EQ(b.top, 5);
    EXPECT_EQ(b.right, 30);
    EXPECT_EQ(b.bottom, 33);
    // The copy kept the holes as they were before the square was added.
    EXPECT_FALSE(copy.contains(11, 11));
    EXPECT_TRUE(copy.contains(10, 10));
    moved.intersect(win32::gdi::Region(RECT{0, 0, 3, 40}));
    EXPECT_TRUE(moved.contains(2, 32));
    EXPECT_FALSE(moved.contains(2, 33));
    EXPECT_FALSE(moved.contains(3, 32));
}

TEST(GdiEdges, RaisedAndSunkenEdgesUseTheClassicColours)
{
    struct Case {
        UINT edge;
        COLORREF outer_tl, inner_tl, inner_br, outer_br;
    } cases[] = {
        {EDGE_RAISED, sys(COLOR_3DLIGHT), sys(COLOR_BTNHIGHLIGHT), sys(COLOR_BTNSHADOW), sys(COLOR_3DDKSHADOW)},
        {EDGE_SUNKEN, sys(COLOR_BTNSHADOW), sys(COLOR_3DDKSHADOW), sys(COLOR_3DLIGHT), sys(COLOR_BTNHIGHLIGHT)},
        {EDGE_ETCHED, sys(COLOR_BTNSHADOW), sys(COLOR_BTNHIGHLIGHT), sys(COLOR_BTNSHADOW), sys(COLOR_BTNHIGHLIGHT)},
    };
    for (const Case& c : cases) {
        Bitmap bm(20, 12);
        RECT r{2, 1, 18, 11};
        ASSERT_TRUE(DrawEdge(bm.dc, &r, c.edge, BF_RECT | BF_MIDDLE | BF_ADJUST));
        EXPECT_EQ(bm.at(2, 1), c.outer_tl) << c.edge;
        EXPECT_EQ(bm.at(3, 6), c.inner_tl) << c.edge;
        EXPECT_EQ(bm.at(16, 9), c.inner_br) << c.edge;
        EXPECT_EQ(bm.at(17, 10), c.outer_br) << c.edge;
        EXPECT_EQ(bm.at(17, 1), c.outer_br) << "the right line owns the top-right corner";
        EXPECT_EQ(bm.at(10, 5), sys(COLOR_BTNFACE)) << "BF_MIDDLE fills the face";
        EXPECT_EQ(bm.at(1, 1), win32::gdi::to_colorref(kPaper)) << "nothing outside the rectangle";
        EXPECT_EQ(r.left, 4);
        EXPECT_EQ(r.top, 3);
        EXPECT_EQ(r.right, 16);
        EXPECT_EQ(r.bottom, 9);
    }
}

TEST(GdiEdges, SideFlagsDrawOnlyThoseSides)
{
    Bitmap bm(10, 10);
    RECT r{0, 0, 10, 10};
    DrawEdge(bm.dc, &r, BDR_SUNKENOUTER, BF_BOTTOM);
    EXPECT_EQ(bm.at(5, 9), sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(bm.differing_from(kPaper), 10);
}

TEST(GdiFrameControl, TickOnlyInACheckedBox)
{
    for (int dpi : {96, 192}) {
        int dark[2];
        for (bool checked : {false, true}) {
            Bitmap bm(40 * dpi / 96, 20 * dpi / 96, dpi);
            RECT client{0, 0, bm.width, bm.height};
            win32::style::paint_check_box(bm.dc, client, "", {.checked = checked});
            RECT box = win32::style::check_box_rect(bm.dc, client);
            EXPECT_EQ(box.right - box.left, 13 * dpi / 96);
            EXPECT_EQ(bm.at(box.left + box.right / 2 - box.left / 2, box.top), sys(COLOR_BTNSHADOW));
            RECT interior{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2};
            dark[checked] = bm.dark_in(interior);
            if (!checked) {
                EXPECT_EQ(bm.at(box.left + 6, box.top + 6), sys(COLOR_WINDOW));
            }
        }
        EXPECT_EQ(dark[0], 0) << dpi;
        EXPECT_GE(dark[1], 21 * (dpi / 96) * (dpi / 96)) << dpi;  // 7 columns of 3
    }
}

TEST(GdiCanvas, FillsOfEveryWidthCoverExactlyTheirRectangle)
{
    // Widths from one pixel to past a few doublings of the first row, at odd offsets, through a
    // clip that cuts some of them.
    constexpr int kW = 90, kH = 6;
    const win32::gdi::Region clip(RECT{1, 0, 80, kH});
    int wrong = 0;
    for (int width = 1; width <= 85; ++width) {
        std::vector<std::uint32_t> pixels(kW * kH, kPaper);
        win32::gdi::Canvas canvas({pixels.data(), kW, kH, kW}, clip);
        const RECT target{3, 1, 3 + width, 5};
        canvas.fill(target, 0x00ABCDEF);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool inside = x >= 3 && x < std::min(3 + width, 80) && y >= 1 && y < 5;
                wrong += pixels[y * kW + x] != (inside ? 0x00ABCDEFu : kPaper);
            }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(GdiFill, FillsRespectTheClip)
{
    Bitmap bm(20, 20);
    EXPECT_EQ(IntersectClipRect(bm.dc, 5, 5, 15, 15), SIMPLEREGION);
    EXPECT_EQ(ExcludeClipRect(bm.dc, 8, 8, 12, 12), COMPLEXREGION);
    RECT all{0, 0, 20, 20};
    ASSERT_TRUE(FillRect(bm.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    EXPECT_EQ(bm.differing_from(kPaper), 100 - 16);
    EXPECT_EQ(bm.at(5, 5), RGB(0, 0, 0));
    EXPECT_EQ(bm.at(10, 10), win32::gdi::to_colorref(kPaper));
    EXPECT_EQ(bm.at(4, 5), win32::gdi::to_colorref(kPaper));
    RECT box{};
    EXPECT_EQ(GetClipBox(bm.dc, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.bottom, 15);
}

TEST(GdiFill, SaveAndRestoreBringBackClipAndOrigin)
{
    Bitmap bm(10, 10);
    int level = SaveDC(bm.dc);
    EXPECT_EQ(level, 1);
    IntersectClipRect(bm.dc, 0, 0, 1, 1);
    SetViewportOrgEx(bm.dc, 3, 4, nullptr);
    ASSERT_TRUE(RestoreDC(bm.dc, -1));
    POINT origin{};
    GetViewportOrgEx(bm.dc, &origin);
    EXPECT_EQ(origin.x, 0);
    RECT all{0, 0, 10, 10};
    FillRect(bm.dc, &all, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    EXPECT_EQ(bm.differing_from(0x00FFFFFF), 0);
    EXPECT_FALSE(RestoreDC(bm.dc, 1)) << "nothing left to restore";
}

TEST(GdiFill, ViewportOriginMovesDrawing)
{
    Bitmap bm(10, 10);
    SetViewportOrgEx(bm.dc, 3, 4, nullptr);
    EXPECT_EQ(SetPixel(bm.dc, 0, 0, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(bm.at(3, 4), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(bm.dc, 0, 0), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(bm.dc, 100, 100), CLR_INVALID);
}

TEST(GdiFill, InversionsUndoThemselves)
{
    Bitmap bm(16, 16);
    RECT r{2, 2, 14, 12};
    DrawFocusRect(bm.dc, &r);
    EXPECT_GT(bm.differing_from(kPaper), 0);
    EXPECT_EQ(bm.at(2, 2), win32::gdi::to_colorref(kPaper ^ 0xFFFFFF));
    EXPECT_EQ(bm.at(3, 2), win32::gdi::to_colorref(kPaper)) << "dotted";
    DrawFocusRect(bm.dc, &r);
    InvertRect(bm.dc, &r);
    PatBlt(bm.dc, 2, 2, 12, 10, DSTINVERT);
    EXPECT_EQ(bm.differing_from(kPaper), 0);
}

TEST(GdiLines, PensAndRectangles)
{
    Bitmap bm(20, 20);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(bm.dc, red);
    MoveToEx(bm.dc, 0, 5, nullptr);
    LineTo(bm.dc, 10, 5);
    EXPECT_EQ(bm.at(0, 5), RGB(255, 0, 0));
    EXPECT_EQ(bm.at(9, 5), RGB(255, 0, 0));
    EXPECT_EQ(bm.at(10, 5), win32::gdi::to_colorref(kPaper)) << "the end point is not drawn";
    EXPECT_FALSE(DeleteObject(red)) << "a selected pen is not deleted";
    SelectObject(bm.dc, GetStockObject(NULL_BRUSH));
    Rectangle(bm.dc, 12, 12, 18, 18);
    EXPECT_EQ(bm.at(12, 17), RGB(255, 0, 0));
    EXPECT_EQ(bm.at(14, 14), win32::gdi::to_colorref(kPaper)) << "hollow brush";
    SelectObject(bm.dc, old);
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_FALSE(DeleteObject(red)) << "already gone";
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));
    EXPECT_NE(win32::gdi::object_from_handle(GetStockObject(BLACK_PEN)), nullptr) << "stock objects stay";

    Bitmap dots(10, 1);
    HPEN dotted = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    SelectObject(dots.dc, dotted);
    SetBkMode(dots.dc, TRANSPARENT);
    MoveToEx(dots.dc, 0, 0, nullptr);
    LineTo(dots.dc, 10, 0);
    EXPECT_EQ(dots.differing_from(kPaper), 5);
    SelectObject(dots.dc, GetStockObject(BLACK_PEN));
    DeleteObject(dotted);
}

SIZE extent(HDC dc, const char* text)
{
    SIZE s{};
    EXPECT_TRUE(GetTextExtentPoint32A(dc, text, static_cast<int>(std::string(text).size()), &s));
    return s;
}

TEST(GdiText, ExtentScalesWithTheDpi)
{
    const char* text = "Window Message Call Successful.";
    Bitmap at96(4, 4, 96), at192(4, 4, 192);
    SIZE a = extent(at96.dc, text), b = extent(at192.dc, text);
    EXPECT_GT(a.cx, 100);
    EXPECT_NEAR(b.cx, 2 * a.cx, 2 + a.cx / 50);
    EXPECT_NEAR(b.cy, 2 * a.cy, 2);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(at96.dc, &tm));
    EXPECT_EQ(tm.tmHeight, a.cy);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    EXPECT_GE(tm.tmHeight, 11);
    EXPECT_LE(tm.tmHeight, 15);
    EXPECT_GT(tm.tmAveCharWidth, 3);
    char face[LF_FACESIZE];
    EXPECT_GT(GetTextFaceA(at96.dc, LF_FACESIZE, face), 0);
    EXPECT_STREQ(face, "MS Shell Dlg");
}

TEST(GdiText, FontHeightsNegativeIsCharacterPositiveIsCell)
{
    Bitmap bm(4, 4);
    for (LONG h : {-11, -20, 13, 24}) {
        HFONT f = CreateFontA(h, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Shell Dlg");
        HGDIOBJ old = SelectObject(bm.dc, f);
        TEXTMETRICA tm{};
        GetTextMetricsA(bm.dc, &tm);
        if (h > 0) {
            EXPECT_NEAR(tm.tmHeight, h, 1) << h;
        } else {
            EXPECT_NEAR(tm.tmHeight - tm.tmInternalLeading, -h, 1) << h;
        }
        LOGFONTA lf{};
        EXPECT_EQ(GetObjectA(f, sizeof lf, &lf), static_cast<int>(sizeof lf));
        EXPECT_EQ(lf.lfHeight, h);
        SelectObject(bm.dc, old);
        DeleteObject(f);
    }
}

TEST(GdiText, ExtentExPointCountsWhatFits)
{
    Bitmap bm(4, 4);
    const char* text = "abc\xC3\xA9z";  // 'é' takes two bytes
    INT dx[6] = {};
    INT fit = -1;
    SIZE s{};
    ASSERT_TRUE(GetTextExtentExPointA(bm.dc, text, 6, 1000, &fit, dx, &s));
    EXPECT_EQ(fit, 6);
    EXPECT_EQ(dx[5], s.cx);
    EXPECT_EQ(dx[3], dx[4]) << "both bytes of one character share its extent";
    ASSERT_TRUE(GetTextExtentExPointA(bm.dc, text, 6, dx[2], &fit, nullptr, &s));
    EXPECT_EQ(fit, 3);
}

TEST(GdiText, TextIsDrawnInTheTextColourOverTheBackgroundColour)
{
    Bitmap bm(120, 30);
    SetTextColor(bm.dc, RGB(0, 0, 255));
    SetBkColor(bm.dc, RGB(0, 255, 0));
    ASSERT_TRUE(TextOutA(bm.dc, 2, 2, "Hello", 5));
    SIZE s = extent(bm.dc, "Hello");
    int ink = 0, background = 0;
    for (int y = 2; y < 2 + s.cy; ++y)
        for (int x = 2; x < 2 + s.cx; ++x) {
            COLORREF c = bm.at(x, y);
            ink += GetBValue(c) > GetGValue(c);  // more text colour than background
            background += c == RGB(0, 255, 0);
            EXPECT_EQ(GetRValue(c), 0) << "blends stay between the two colours";
        }
    EXPECT_GT(ink, 5);
    EXPECT_GT(background, ink);
    EXPECT_EQ(bm.differing_from(kPaper), s.cx * s.cy) << "only the text cell changes";

    Bitmap clear(120, 30);
    SetBkMode(clear.dc, TRANSPARENT);
    TextOutA(clear.dc, 2, 2, "Hello", 5);
    EXPECT_LT(clear.differing_from(kPaper), s.cx * s.cy / 2);
    EXPECT_GT(clear.differing_from(kPaper), 5);
}

TEST(GdiText, ExtTextOutOpaqueAndClipped)
{
    Bitmap bm(100, 30);
    RECT r{10, 5, 30, 25};
    SetBkColor(bm.dc, RGB(255, 255, 0));
    SetBkMode(bm.dc, TRANSPARENT);
    ASSERT_TRUE(ExtTextOutA(bm.dc, 0, 0, ETO_OPAQUE | ETO_CLIPPED, &r, "WWWWWWWWWW", 10, nullptr));
    EXPECT_EQ(bm.at(29, 24), RGB(255, 255, 0));
    int changed_outside = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x)
            if (x < 10 || x >= 30 || y < 5 || y >= 25)
                changed_outside += bm.at(x, y) != win32::gdi::to_colorref(kPaper);
    EXPECT_EQ(changed_outside, 0);
}

int lines_for(HDC dc, const char* text, int width, RECT& out)
{
    out = RECT{0, 0, width, 0};
    int h = DrawTextA(dc, text, -1, &out, DT_WORDBREAK | DT_CALCRECT);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    EXPECT_EQ(h, out.bottom - out.top);
    return h / tm.tmHeight;
}

TEST(GdiText, DrawTextWrapsAndMeasures)
{
    Bitmap bm(4, 4);
    const char* text = "Window message called with parameters";
    SIZE whole = extent(bm.dc, text);
    RECT r{};
    EXPECT_EQ(lines_for(bm.dc, text, whole.cx + 5, r), 1);
    EXPECT_EQ(r.right, whole.cx);
    int narrow = lines_for(bm.dc, text, whole.cx / 2, r);
    int narrower = lines_for(bm.dc, text, whole.cx / 4, r);
    EXPECT_GE(narrow, 2);
    EXPECT_GT(narrower, narrow);
    EXPECT_LE(r.right, whole.cx / 4 + extent(bm.dc, "parameters").cx);
    EXPECT_EQ(lines_for(bm.dc, "a\nb\r\nc", 1000, r), 3);

    RECT single{0, 0, 1000, 0};
    DrawTextA(bm.dc, "a\nb", -1, &single, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(single.bottom, extent(bm.dc, "a").cy);
}

TEST(GdiText, PrefixCharactersAreHiddenUnlessNoPrefix)
{
    Bitmap bm(4, 4);
    struct Case {
        const char* text;
        UINT format;
        const char* same_as;
    } cases[] = {
        {"&Call", 0, "Call"},
        {"A&&B", 0, "A&B"},
        {"&Call", DT_NOPREFIX, "&Call"},
        {"x\ty", DT_EXPANDTABS | DT_NOPREFIX, nullptr},
    };
    for (const Case& c : cases) {
        RECT r{0, 0, 1000, 100};
        DrawTextA(bm.dc, c.text, -1, &r, c.format | DT_SINGLELINE | DT_CALCRECT);
        if (c.same_as) {
            EXPECT_EQ(r.right, extent(bm.dc, c.same_as).cx) << c.text;
        } else {
            TEXTMETRICA tm{};
            GetTextMetricsA(bm.dc, &tm);
            EXPECT_EQ(r.right, 8 * tm.tmAveCharWidth + extent(bm.dc, "y").cx) << c.text;
        }
    }
    // The access key is underlined: a line under the 'C', not under the rest.
    Bitmap line(80, 20);
    SetBkMode(line.dc, TRANSPARENT);
    RECT r{0, 0, 80, 20};
    DrawTextA(line.dc, "&C", -1, &r, DT_SINGLELINE);
    Bitmap plain(80, 20);
    SetBkMode(plain.dc, TRANSPARENT);
    DrawTextA(plain.dc, "C", -1, &r, DT_SINGLELINE);
    EXPECT_GT(plain.differing_from(kPaper), 0);
    EXPECT_GT(line.differing_from(kPaper), plain.differing_from(kPaper));

    // An expanded tab draws nothing of its own: the text after it lands at the next stop.
    Bitmap tabbed(120, 20), apart(120, 20);
    SetBkMode(tabbed.dc, TRANSPARENT);
    SetBkMode(apart.dc, TRANSPARENT);
    TEXTMETRICA tm{};
    GetTextMetricsA(tabbed.dc, &tm);
    RECT whole{0, 0, 120, 20};
    DrawTextA(tabbed.dc, "x\ty", -1, &whole, DT_SINGLELINE | DT_EXPANDTABS);
    RECT first{0, 0, 120, 20}, second{8 * tm.tmAveCharWidth, 0, 120, 20};
    DrawTextA(apart.dc, "x", -1, &first, DT_SINGLELINE);
    DrawTextA(apart.dc, "y", -1, &second, DT_SINGLELINE);
    EXPECT_GT(apart.differing_from(kPaper), 0);
    EXPECT_EQ(tabbed.pixels, apart.pixels);
}

TEST(GdiText, EndEllipsisKeepsALongLineInsideTheRectangle)
{
    const char* text = "Call Window Message with Parameter Passing";
    for (UINT ellipsis : {0u, static_cast<UINT>(DT_END_ELLIPSIS)}) {
        Bitmap bm(300, 20);
        RECT all{0, 0, 300, 20};
        FillRect(bm.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetBkMode(bm.dc, TRANSPARENT);
        RECT r{0, 0, 100, 20};
        DrawTextA(bm.dc, text, -1, &r, DT_SINGLELINE | DT_NOCLIP | ellipsis);
        int beyond = bm.dark_in(RECT{100, 0, 300, 20});
        if (ellipsis) {
            EXPECT_EQ(beyond, 0);
            EXPECT_GT(bm.dark_in(RECT{80, 0, 100, 20}), 0) << "the dots end the line";
        } else {
            EXPECT_GT(beyond, 0);
        }
    }
}

TEST(GdiText, DrawTextAlignsInTheRectangle)
{
    // The opaque black background marks the line's cell; the result is the distance from the
    // rectangle's top to the bottom of the line drawn.
    struct Case {
        UINT format;
        int height;
    } cases[] = {
        {DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, 40},
        {DT_SINGLELINE | DT_VCENTER, 60},
        {DT_SINGLELINE | DT_CENTER | DT_VCENTER, 61},
    };
    for (const Case& c : cases) {
        Bitmap bm(200, c.height);
        SetBkMode(bm.dc, OPAQUE);
        SetBkColor(bm.dc, RGB(0, 0, 0));
        SIZE s = extent(bm.dc, "Hi");
        TEXTMETRICA tm{};
        GetTextMetricsA(bm.dc, &tm);
        RECT r{0, 0, 200, c.height};
        int result = DrawTextA(bm.dc, "Hi", -1, &r, c.format);
        RECT ink{200, c.height, 0, 0};
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < 200; ++x)
                if (bm.at(x, y) != win32::gdi::to_colorref(kPaper))
                    ink = RECT{std::min<LONG>(ink.left, x), std::min<LONG>(ink.top, y),
                               std::max<LONG>(ink.right, x + 1), std::max<LONG>(ink.bottom, y + 1)};
        const int spare_x = 200 - s.cx, spare_y = c.height - tm.tmHeight;
        const int left = (c.format & DT_RIGHT) ? spare_x : (c.format & DT_CENTER) ? spare_x / 2 : 0;
        const int above = (c.format & DT_BOTTOM) ? spare_y : spare_y / 2;
        EXPECT_NEAR(ink.left, left, 1) << c.format;
        EXPECT_EQ(ink.right - ink.left, s.cx) << c.format;
        EXPECT_NEAR(ink.top, above, 1) << c.format;
        EXPECT_NEAR(c.height - ink.bottom, spare_y - above, 1) << c.format;
        EXPECT_EQ(ink.bottom - ink.top, tm.tmHeight) << c.format;
        EXPECT_EQ(result, ink.bottom) << c.format;
    }
}

TEST(GdiText, InvalidUtf8IsDrawnAsReplacementCharacters)
{
    struct Case {
        std::string bytes;
        std::u32string expected;
    } cases[] = {
        {"a\xC3\xA9", U"a\u00E9"},
        {"\xE2\x82\xAC", U"\u20AC"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"\xC3", U"\uFFFD"},  // truncated at the end
        {"\xE2\x82", U"\uFFFD\uFFFD"},
        {"\x80x", U"\uFFFDx"},                              // stray continuation byte
        {"\xC0\xAF", U"\uFFFD\uFFFD"},                      // overlong
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // surrogate
        {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
        {"\xFF", U"\uFFFD"},
    };
    for (const Case& c : cases) {
        std::u32string got;
        for (const auto& cp : win32::gdi::decode_utf8(c.bytes))
            got += cp.cp;
        EXPECT_EQ(got, c.expected) << c.bytes;
    }
    // Drawing stops at the given length: the buffer holds exactly the bytes, no terminator.
    Bitmap bm(200, 30);
    for (const Case& c : cases) {
        std::vector<char> exact(c.bytes.begin(), c.bytes.end());
        int n = static_cast<int>(exact.size());
        EXPECT_TRUE(TextOutA(bm.dc, 0, 0, exact.data(), n));
        RECT r{0, 0, 200, 30};
        EXPECT_GT(DrawTextA(bm.dc, exact.data(), n, &r, DT_WORDBREAK), 0);
        SIZE s{};
        EXPECT_TRUE(GetTextExtentPoint32A(bm.dc, exact.data(), n, &s));
        EXPECT_GT(s.cx, 0);
    }
}

TEST(GdiHandles, BadHandlesFailCleanly)
{
    HDC released;
    {
        Bitmap bm(4, 4);
        released = bm.dc;
    }
    HDC bogus = reinterpret_cast<HDC>(0x1234);
    HPEN not_a_brush = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    for (HDC dc : {released, bogus, static_cast<HDC>(nullptr)}) {
        RECT r{0, 0, 2, 2};
        SIZE s{};
        TEXTMETRICA tm{};
        POINT p{};
        EXPECT_EQ(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
        EXPECT_FALSE(FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
        EXPECT_FALSE(DrawEdge(dc, &r, EDGE_RAISED, BF_RECT));
        EXPECT_FALSE(DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH));
        EXPECT_FALSE(InvertRect(dc, &r));
        EXPECT_FALSE(DrawFocusRect(dc, &r));
        EXPECT_FALSE(Rectangle(dc, 0, 0, 1, 1));
        EXPECT_FALSE(MoveToEx(dc, 0, 0, &p));
        EXPECT_FALSE(LineTo(dc, 1, 1));
        EXPECT_FALSE(PatBlt(dc, 0, 0, 1, 1, PATCOPY));
        EXPECT_EQ(SetPixel(dc, 0, 0, 0), CLR_INVALID);
        EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
        EXPECT_FALSE(TextOutA(dc, 0, 0, "x", 1));
        EXPECT_FALSE(ExtTextOutA(dc, 0, 0, 0, nullptr, "x", 1, nullptr));
        EXPECT_EQ(DrawTextA(dc, "x", 1, &r, 0), 0);
        EXPECT_FALSE(GetTextMetricsA(dc, &tm));
        EXPECT_FALSE(GetTextExtentPoint32A(dc, "x", 1, &s));
        EXPECT_EQ(GetTextFaceA(dc, 0, nullptr), 0);
        EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_BRUSH)), nullptr);
        EXPECT_EQ(SaveDC(dc), 0);
        EXPECT_FALSE(RestoreDC(dc, -1));
        EXPECT_EQ(GetClipBox(dc, &r), ERROR);
        EXPECT_EQ(IntersectClipRect(dc, 0, 0, 1, 1), ERROR);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 0);
        EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
        EXPECT_EQ(SetBkMode(dc, OPAQUE), 0);
        EXPECT_EQ(WindowFromDC(dc), nullptr);
        EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
        EXPECT_FALSE(DrawIcon(dc, 0, 0, nullptr));
    }
    Bitmap bm(4, 4);
    RECT r{0, 0, 4, 4};
    EXPECT_EQ(FillRect(bm.dc, &r, reinterpret_cast<HBRUSH>(not_a_brush)), 0) << "a pen is no brush";
    EXPECT_EQ(SelectObject(bm.dc, reinterpret_cast<HGDIOBJ>(0x99)), nullptr);
    EXPECT_EQ(bm.differing_from(kPaper), 0);
}

TEST(GdiHandles, FarOffCoordinatesAreHarmless)
{
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    Bitmap bm(20, 10);
    RECT everything{kMin, kMin, kMax, kMax};
    EXPECT_EQ(FillRect(bm.dc, &everything, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 1);
    EXPECT_EQ(bm.differing_from(0x00FFFFFF), 0);

    // A line from far left to far right crosses the bitmap on its row and nowhere else.
    MoveToEx(bm.dc, -(1 << 30), 4, nullptr);
    EXPECT_TRUE(LineTo(bm.dc, 1 << 30, 4));
    EXPECT_EQ(bm.differing_from(0x00FFFFFF), 20);
    EXPECT_EQ(bm.at(0, 4), RGB(0, 0, 0));
    EXPECT_EQ(bm.at(19, 4), RGB(0, 0, 0));
    MoveToEx(bm.dc, kMin, kMin, nullptr);
    EXPECT_TRUE(LineTo(bm.dc, kMax, kMax));

    EXPECT_GT(DrawTextA(bm.dc, "far", 3, &everything, DT_CENTER | DT_WORDBREAK), 0);
    EXPECT_TRUE(TextOutA(bm.dc, kMax, kMax, "far", 3));
    SetViewportOrgEx(bm.dc, kMax, kMin, nullptr);
    RECT r{kMax, 0, kMax, 5};
    EXPECT_EQ(FillRect(bm.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 1);
    EXPECT_TRUE(DrawEdge(bm.dc, &everything, EDGE_RAISED, BF_RECT | BF_MIDDLE));
}

TEST(GdiHandles, ExtremeFontSizesAndAdvancesAreHarmless)
{
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    for (int h : {kMin, -1000000, 1000000, kMax}) {
        Bitmap bm(40, 20);
        HFONT f = CreateFontA(h, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Shell Dlg");
        HGDIOBJ old = SelectObject(bm.dc, f);
        TEXTMETRICA tm{};
        ASSERT_TRUE(GetTextMetricsA(bm.dc, &tm)) << h;
        // Realised no larger than a glyph bitmap that fits in memory.
        EXPECT_GT(tm.tmHeight, 0) << h;
        EXPECT_LE(tm.tmHeight, 4096) << h;
        // The middle of a giant H's crossbar, a little above half its cap height, over the bitmap.
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32A(bm.dc, "H", 1, &size));
        const int em = tm.tmHeight - tm.tmInternalLeading;
        SetBkMode(bm.dc, TRANSPARENT);
        EXPECT_TRUE(TextOutA(bm.dc, 20 - size.cx / 2, 10 - tm.tmAscent + em * 36 / 100, "H", 1)) << h;
        EXPECT_GT(bm.dark_in(RECT{0, 0, 40, 20}), 0) << h;
        SelectObject(bm.dc, old);
        DeleteObject(f);
    }

    // Advances that add up past the int range: the first characters are still drawn in place.
    Bitmap bm(40, 20);
    const std::string text(4096, 'H');
    const std::vector<INT> dx(text.size(), kMax);
    SetBkMode(bm.dc, TRANSPARENT);
    EXPECT_TRUE(ExtTextOutA(bm.dc, 0, 0, 0, nullptr, text.data(), static_cast<UINT>(text.size()), dx.data()));
    EXPECT_GT(bm.dark_in(RECT{0, 0, 12, 20}), 0);
}

TEST(GdiColours, ClassicSchemeAndSharedBrushes)
{
    struct Case {
        int index;
        COLORREF colour;
    } cases[] = {
        {COLOR_BTNFACE, RGB(192, 192, 192)},      {COLOR_BTNSHADOW, RGB(128, 128, 128)},
        {COLOR_BTNHIGHLIGHT, RGB(255, 255, 255)}, {COLOR_3DDKSHADOW, RGB(0, 0, 0)},
        {COLOR_WINDOW, RGB(255, 255, 255)},       {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
        {COLOR_HIGHLIGHT, RGB(0, 0, 128)},        {COLOR_GRAYTEXT, RGB(128, 128, 128)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetSysColor(c.index), c.colour) << c.index;
        HBRUSH b = GetSysColorBrush(c.index);
        EXPECT_EQ(b, GetSysColorBrush(c.index));
        EXPECT_TRUE(DeleteObject(b));
        Bitmap bm(2, 2);
        RECT r{0, 0, 2, 2};
        EXPECT_EQ(FillRect(bm.dc, &r, b), 1) << "a system brush survives DeleteObject";
        EXPECT_EQ(bm.at(1, 1), c.colour);
    }
    EXPECT_EQ(GetSysColorBrush(-1), nullptr);
}

}  // namespace

namespace {

// An icon whose left half is opaque red, right half transparent, with one half-transparent
// blue pixel at (w-1, 0).
HICON test_icon(int w, int h)
{
    win32::IconImage image;
    image.width = w;
    image.height = h;
    image.argb.assign(static_cast<std::size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            image.argb[static_cast<std::size_t>(y) * w + x] = 0xFFFF0000;
    image.argb[static_cast<std::size_t>(w - 1)] = 0x800000FF;
    return win32::create_icon(image);
}

TEST(GdiIcon, DrawnAtTheLargeIconSizeWithItsAlpha)
{
    int big = GetSystemMetrics(SM_CXICON);
    ASSERT_GT(big, 0);
    struct Case {
        int size;  // of the icon's own image
        int x, y;  // where it is drawn
    } cases[] = {{big, 4, 4}, {big / 2, 4, 4}, {big, -7, -3}};
    for (const Case& c : cases) {
        Bitmap bm(big + 8, big + 8);
        HICON icon = test_icon(c.size, c.size);
        ASSERT_TRUE(DrawIcon(bm.dc, c.x, c.y, icon));
        int red = 0;
        for (int y = 0; y < bm.height; ++y)
            for (int x = 0; x < bm.width; ++x)
                red += bm.at(x, y) == RGB(255, 0, 0);
        // Clipped at the DC's edge: only the columns and rows inside it show.
        int red_columns = big / 2 + std::min(0, c.x);
        int rows = big + std::min(0, c.y);
        EXPECT_EQ(red, red_columns * rows) << c.size << " at " << c.x;
        if (c.x >= 0) {
            EXPECT_EQ(bm.at(c.x + big - 2, c.y + 2), win32::gdi::to_colorref(kPaper)) << "transparent half";
            COLORREF mixed = bm.at(c.x + big - 1, c.y);
            EXPECT_GT(GetBValue(mixed), 0x56);
            EXPECT_LT(GetBValue(mixed), 0xFF) << "half-transparent pixels blend";
        }
        DestroyIcon(icon);
    }
    Bitmap bm(4, 4);
    EXPECT_FALSE(DrawIcon(bm.dc, 0, 0, reinterpret_cast<HICON>(0x77)));
    EXPECT_EQ(bm.differing_from(kPaper), 0);
}

}  // namespace

namespace {

TEST(GdiText, MissingCharactersComeFromAFaceThatHasThem)
{
    const char* snowman = "\xE2\x98\x83";  // U+2603: in DejaVu Sans, not in the dialog face
    Bitmap bm(4, 4);
    HFONT dejavu = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "DejaVu Sans");
    HGDIOBJ old = SelectObject(bm.dc, dejavu);
    SIZE in_dejavu = extent(bm.dc, snowman);
    SIZE dejavu_a = extent(bm.dc, "a");
    SelectObject(bm.dc, old);
    SIZE in_dialog_font = extent(bm.dc, snowman);
    SIZE dialog_a = extent(bm.dc, "a");
    DeleteObject(dejavu);
    if (dejavu_a.cx == dialog_a.cx)
        GTEST_SKIP() << "the dialog face is DejaVu Sans itself here";
    EXPECT_EQ(in_dialog_font.cx, in_dejavu.cx);
}

}  // namespace
