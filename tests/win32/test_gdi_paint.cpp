// DCs over real windows: clipping to the window and to the update region, BeginPaint/EndPaint.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "driver.h"
#include "resource/icon.h"
#include "win32/windows.h"

namespace {

std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> g_handler;

LRESULT CALLBACK test_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (g_handler) {
        LRESULT r = 0;
        bool handled = false;
        std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> h = g_handler;
        r = h(hwnd, msg, wp, lp);
        handled = r != -12345;
        if (handled)
            return r;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}
constexpr LRESULT kDefault = -12345;

class GdiPaint : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_handler = nullptr;
        WNDCLASSA wc{};
        wc.lpfnWndProc = test_proc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = "GdiPaintTest";
        RegisterClassA(&wc);
        top = CreateWindowExA(0, "GdiPaintTest", "top", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, nullptr, nullptr,
                              nullptr, nullptr);
        ASSERT_NE(top, nullptr);
        d.run_until_idle();
    }
    void TearDown() override { g_handler = nullptr; }

    HWND child_at(int x, int y, int w, int h)
    {
        return CreateWindowExA(0, "GdiPaintTest", "", WS_CHILD | WS_VISIBLE, x, y, w, h, top, nullptr, nullptr,
                               nullptr);
    }
    // Fills everything hwnd's DC (GetDC's, or BeginPaint's over the whole client) lets through.
    void fill(HWND hwnd, COLORREF colour, bool begin_paint = false)
    {
        PAINTSTRUCT ps{};
        if (begin_paint)
            InvalidateRect(hwnd, nullptr, FALSE);
        HDC dc = begin_paint ? BeginPaint(hwnd, &ps) : GetDC(hwnd);
        ASSERT_NE(dc, nullptr);
        HBRUSH b = CreateSolidBrush(colour);
        RECT huge{-1000, -1000, 1000, 1000};
        EXPECT_EQ(FillRect(dc, &huge, b), 1);
        if (begin_paint)
            EndPaint(hwnd, &ps);
        else
            ReleaseDC(hwnd, dc);
        DeleteObject(b);
    }
    // Counts the surface pixels of top of each colour, inside and outside r (client coordinates).
    void count(const RECT& r, COLORREF colour, int& inside, int& outside)
    {
        inside = outside = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                if (d.pixel(top, x, y) != colour)
                    continue;
                bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                (in ? inside : outside)++;
            }
    }

    qtest::Driver d;
    HWND top = nullptr;
};

TEST_F(GdiPaint, ChildPaintingStaysInsideTheChild)
{
    // A child at {20, 30, 60, 55} of top, perhaps with a grandchild at {30, 10, 80, 60} of it;
    // the last of them paints blue everywhere through its own DC.
    struct Case {
        const char* what;
        DWORD child_visible, grandchild_visible;
        bool grandchild, begin_paint, shown_later;
        RECT reached;  // in top's client coordinates
    } cases[] = {
        {"a child", WS_VISIBLE, 0, false, false, false, {20, 30, 60, 55}},
        {"a child in BeginPaint", WS_VISIBLE, 0, false, true, false, {20, 30, 60, 55}},
        {"a grandchild partly outside its parent", WS_VISIBLE, WS_VISIBLE, true, false, false, {50, 40, 60, 55}},
        {"a hidden child", 0, 0, false, false, false, {}},
        {"a hidden child in BeginPaint", 0, 0, false, true, false, {}},
        {"a grandchild of a hidden child", 0, WS_VISIBLE, true, false, false, {}},
        {"a hidden grandchild", WS_VISIBLE, 0, true, false, false, {}},
        {"a child shown after it was created hidden", 0, 0, false, true, true, {20, 30, 60, 55}},
    };
    for (const Case& c : cases) {
        HWND child = CreateWindowExA(0, "GdiPaintTest", "", WS_CHILD | c.child_visible, 20, 30, 40, 25, top, nullptr,
                                     nullptr, nullptr);
        ASSERT_NE(child, nullptr);
        HWND target = child;
        if (c.grandchild)
            target = CreateWindowExA(0, "GdiPaintTest", "", WS_CHILD | c.grandchild_visible, 30, 10, 50, 50, child,
                                     nullptr, nullptr, nullptr);
        if (c.shown_later)
            ShowWindow(child, SW_SHOWNA);
        d.run_until_idle();
        fill(top, RGB(255, 0, 0));
        fill(target, RGB(0, 0, 255), c.begin_paint);
        const int area = (c.reached.right - c.reached.left) * (c.reached.bottom - c.reached.top);
        int in = 0, out = 0;
        count(c.reached, RGB(0, 0, 255), in, out);
        EXPECT_EQ(in, area) << c.what;
        EXPECT_EQ(out, 0) << c.what;
        count(c.reached, RGB(255, 0, 0), in, out);
        EXPECT_EQ(out, 200 * 100 - area) << c.what << ": the parent's pixels outside are untouched";
        DestroyWindow(child);
        d.run_until_idle();
    }
}

TEST_F(GdiPaint, ClipChildrenAndClipSiblingsLeaveOthersAlone)
{
    SetWindowLongA(top, GWL_STYLE, GetWindowLongA(top, GWL_STYLE) | WS_CLIPCHILDREN);
    HWND above = child_at(10, 10, 40, 40);
    HWND below = CreateWindowExA(0, "GdiPaintTest", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 30, 30, 40, 40, top,
                                 nullptr, nullptr, nullptr);
    d.run_until_idle();
    fill(above, RGB(0, 255, 0));
    fill(below, RGB(0, 0, 255));
    fill(top, RGB(255, 0, 0));
    EXPECT_EQ(d.pixel(top, 20, 20), RGB(0, 255, 0)) << "the parent does not paint over its children";
    EXPECT_EQ(d.pixel(top, 65, 65), RGB(0, 0, 255));
    EXPECT_EQ(d.pixel(top, 35, 35), RGB(0, 255, 0)) << "the sibling below does not paint over the one above";
    EXPECT_EQ(d.pixel(top, 5, 5), RGB(255, 0, 0));
}

TEST_F(GdiPaint, WindowDcReportsItsWindowAndClientArea)
{
    HDC dc = GetDC(top);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(WindowFromDC(dc), top);
    RECT box{};
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right - box.left, 200);
    EXPECT_EQ(box.bottom - box.top, 100);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1920);
    EXPECT_EQ(ReleaseDC(top, dc), 1);
    EXPECT_EQ(WindowFromDC(dc), nullptr) << "a released DC is gone";

    d.display().set_dpi(144);
    dc = GetDC(top);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 144);
    ReleaseDC(top, dc);

    // The screen DC measures at the display's DPI too, and belongs to no window.
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(WindowFromDC(screen), nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 144);
    EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 1080);
    TEXTMETRICA tm{};
    EXPECT_TRUE(GetTextMetricsA(screen, &tm));
    EXPECT_GT(tm.tmHeight, 13) << "8 points at 144 DPI";
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

TEST_F(GdiPaint, BeginPaintClipsToTheUpdateRegion)
{
    RECT painted{};
    int paints = 0;
    g_handler = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (hwnd != top || msg != WM_PAINT)
            return kDefault;
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(hwnd, &ps);
        EXPECT_NE(dc, nullptr);
        painted = ps.rcPaint;
        RECT all{0, 0, 200, 100};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EndPaint(hwnd, &ps);
        ++paints;
        return 0;
    };
    fill(top, RGB(255, 255, 255));
    RECT a{10, 10, 30, 20}, b{50, 60, 70, 90};
    InvalidateRect(top, &a, FALSE);
    InvalidateRect(top, &b, FALSE);
    d.run_until_idle();
    EXPECT_EQ(paints, 1) << "the update region is validated";
    EXPECT_EQ(painted.left, 10);
    EXPECT_EQ(painted.top, 10);
    EXPECT_EQ(painted.right, 70);
    EXPECT_EQ(painted.bottom, 90);
    int black = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            black += d.pixel(top, x, y) == RGB(0, 0, 0);
    EXPECT_EQ(black, 20 * 10 + 20 * 30) << "only the two invalid rectangles, not their bounding box";
    EXPECT_EQ(d.pixel(top, 40, 40), RGB(255, 255, 255));
}

TEST_F(GdiPaint, EraseIsSentWhenPendingAndReportedWhenNotHandled)
{
    struct Case {
        BOOL erase;
        LRESULT erase_result;
        int expected_erases;
        BOOL expected_fErase;
    } cases[] = {
        {FALSE, 1, 0, FALSE},
        {TRUE, 1, 1, FALSE},
        {TRUE, 0, 1, TRUE},
    };
    for (const Case& c : cases) {
        int erases = 0;
        BOOL fErase = -1;
        HDC erase_dc = nullptr, paint_dc = nullptr;
        g_handler = [&](HWND hwnd, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
            if (hwnd != top)
                return kDefault;
            if (msg == WM_ERASEBKGND) {
                ++erases;
                erase_dc = reinterpret_cast<HDC>(wp);
                return c.erase_result;
            }
            if (msg == WM_PAINT) {
                PAINTSTRUCT ps{};
                paint_dc = BeginPaint(hwnd, &ps);
                fErase = ps.fErase;
                EndPaint(hwnd, &ps);
                return 0;
            }
            return kDefault;
        };
        InvalidateRect(top, nullptr, c.erase);
        d.run_until_idle();
        EXPECT_EQ(erases, c.expected_erases);
        EXPECT_EQ(fErase, c.expected_fErase);
        if (c.expected_erases) {
            EXPECT_EQ(erase_dc, paint_dc) << "the erase draws with the paint DC";
        }
    }
}

TEST_F(GdiPaint, DefaultEraseFillsWithTheClassBrush)
{
    fill(top, RGB(1, 2, 3));
    InvalidateRect(top, nullptr, TRUE);
    d.run_until_idle();
    EXPECT_EQ(d.pixel(top, 5, 5), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(d.pixel(top, 199, 99), GetSysColor(COLOR_BTNFACE));
}

TEST_F(GdiPaint, BadCallsFailWithoutACrash)
{
    PAINTSTRUCT ps{};
    EXPECT_EQ(BeginPaint(nullptr, &ps), nullptr);
    EXPECT_EQ(BeginPaint(top, nullptr), nullptr);
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x4242)), nullptr);
    EXPECT_FALSE(EndPaint(top, nullptr));
    HWND child = child_at(0, 0, 10, 10);
    HDC dc = GetDC(child);
    ASSERT_NE(dc, nullptr);
    DestroyWindow(child);
    RECT r{0, 0, 5, 5};
    EXPECT_EQ(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 1)
        << "drawing for a destroyed window does nothing and does not crash";
    EXPECT_EQ(ReleaseDC(child, dc), 1);
}

TEST_F(GdiPaint, WhatIsDrawnIsPresented)
{
    HWND child = child_at(40, 20, 50, 50);
    d.run_until_idle();
    int presents = d.surface_state(top)->present_count;
    HDC dc = GetDC(child);
    RECT r{5, 6, 15, 9};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(child, dc);
    d.run_until_idle();
    const display::HeadlessSurface* s = d.surface_state(top);
    ASSERT_GT(s->present_count, presents);
    bool covered = false;
    for (const display::Rect& p : s->last_presented)
        covered |= p.x <= 45 && p.y <= 26 && p.x + p.width >= 55 && p.y + p.height >= 29;
    EXPECT_TRUE(covered) << "the filled rectangle, in surface coordinates, is among those presented";
}

TEST_F(GdiPaint, MinimisedWindowPaintsItsIconCentred)
{
    // What a dialog does when asked to paint while minimised: erase behind the icon, then draw
    // it centred in the client area.
    win32::IconImage image;
    int big = GetSystemMetrics(SM_CXICON);
    image.width = image.height = big;
    image.argb.assign(static_cast<std::size_t>(big) * big, 0xFFFF0000);
    HICON icon = win32::create_icon(image);
    ASSERT_NE(icon, nullptr);
    g_handler = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (hwnd != top || msg != WM_PAINT || !IsIconic(hwnd))
            return kDefault;
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(hwnd, &ps);
        SendMessageA(hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        RECT client{};
        GetClientRect(hwnd, &client);
        EXPECT_TRUE(DrawIcon(dc, (client.right - big + 1) / 2, (client.bottom - big + 1) / 2, icon));
        EndPaint(hwnd, &ps);
        return 0;
    };
    fill(top, RGB(1, 2, 3));
    d.minimize(top);
    d.run_until_idle();
    ASSERT_TRUE(IsIconic(top));
    int x = (200 - big + 1) / 2, y = (100 - big + 1) / 2;
    EXPECT_EQ(d.pixel(top, x, y), RGB(255, 0, 0));
    EXPECT_EQ(d.pixel(top, x + big - 1, y + big - 1), RGB(255, 0, 0));
    EXPECT_EQ(d.pixel(top, x - 1, y), GetSysColor(COLOR_BTNFACE)) << "erased around the icon";
    EXPECT_EQ(d.pixel(top, x + big, y + big), GetSysColor(COLOR_BTNFACE));
    g_handler = nullptr;
    DestroyIcon(icon);
}

TEST_F(GdiPaint, MinimisedWindowStillGetsADc)
{
    d.minimize(top);
    d.run_until_idle();
    ASSERT_TRUE(IsIconic(top));
    HDC dc = GetDC(top);
    ASSERT_NE(dc, nullptr);
    EXPECT_NE(SetPixel(dc, 1, 1, RGB(9, 9, 9)), CLR_INVALID);
    ReleaseDC(top, dc);
    EXPECT_EQ(d.pixel(top, 1, 1), RGB(9, 9, 9));
}

}  // namespace
