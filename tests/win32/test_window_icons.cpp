// A top-level window's icons as the desktop gets them, and what a minimised window paints.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver.h"
#include "display/headless.h"
#include "resource/icon.h"
#include "win32/platform.h"
#include "win32/windows.h"

namespace {

std::vector<HWND> g_painted;

LRESULT CALLBACK recording_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PAINT)
        g_painted.push_back(hwnd);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class WindowIcons : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = recording_proc;
        wc.lpszClassName = "IconsTest";
        RegisterClassA(&wc);
        top = CreateWindowExA(0, "IconsTest", "top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                              nullptr, nullptr, nullptr);
        child =
            CreateWindowExA(0, "IconsTest", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, top, nullptr, nullptr, nullptr);
        ASSERT_NE(child, nullptr);
        d.run_until_idle();
        g_painted.clear();
    }
    void TearDown() override { DestroyWindow(top); }

    static HICON solid(int size, std::uint32_t argb)
    {
        return win32::create_icon(win32::IconImage{size, size, std::vector<std::uint32_t>(size * size, argb)});
    }

    qtest::Driver d;
    HWND top = nullptr;
    HWND child = nullptr;
};

TEST_F(WindowIcons, TheDesktopGetsTheBigIconAndTheSmallOneAtTheSmallSize)
{
    const display::HeadlessSurface* s = d.surface_state(top);
    ASSERT_NE(s, nullptr);
    HICON red = solid(32, 0xFFFF0000), blue = solid(16, 0xFF0000FF);
    struct Step {
        const char* what;
        WPARAM which;
        HICON icon;
        int big_width;  // 0: no icon
        std::uint32_t big_pixel, small_pixel;
    };
    const int small = GetSystemMetrics(SM_CXSMICON);
    const std::vector<Step> steps = {
        {"a big icon alone serves as the small one too", ICON_BIG, red, 32, 0xFFFF0000, 0xFFFF0000},
        {"a small icon of its own", ICON_SMALL, blue, 32, 0xFFFF0000, 0xFF0000FF},
        {"the small one alone serves as the big one", ICON_BIG, nullptr, 16, 0xFF0000FF, 0xFF0000FF},
        {"no icon at all", ICON_SMALL, nullptr, 0, 0, 0},
    };
    for (const Step& st : steps) {
        SendMessageA(top, WM_SETICON, st.which, reinterpret_cast<LPARAM>(st.icon));
        EXPECT_EQ(s->icon_width, st.big_width) << st.what;
        if (st.big_width == 0) {
            EXPECT_TRUE(s->icon.empty()) << st.what;
            EXPECT_TRUE(s->small_icon.argb.empty()) << st.what;
            continue;
        }
        ASSERT_FALSE(s->icon.empty()) << st.what;
        EXPECT_EQ(s->icon.front(), st.big_pixel) << st.what;
        EXPECT_EQ(s->small_icon.width, small) << st.what;
        ASSERT_FALSE(s->small_icon.argb.empty()) << st.what;
        EXPECT_EQ(s->small_icon.argb.front(), st.small_pixel) << st.what;
    }
    EXPECT_EQ(SendMessageA(top, WM_GETICON, ICON_BIG, 0), 0);
    SendMessageA(top, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(red));
    SendMessageA(top, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(blue));
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(top, WM_GETICON, ICON_BIG, 0)), red);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(top, WM_GETICON, ICON_SMALL, 0)), blue);
    DestroyIcon(red);
    DestroyIcon(blue);
}

TEST_F(WindowIcons, AMinimisedWindowPaintsItselfAloneUntilRestored)
{
    d.minimize(top);
    d.run_until_idle();
    ASSERT_TRUE(IsIconic(top));
    EXPECT_EQ(g_painted, std::vector<HWND>{top}) << "its children are not shown while it is minimised";
    g_painted.clear();
    d.restore(top);
    d.run_until_idle();
    EXPECT_FALSE(IsIconic(top));
    EXPECT_EQ(g_painted, (std::vector<HWND>{top, child}));
}

class IconCountingDisplay : public display::HeadlessBackend {
public:
    using HeadlessBackend::set_icon;
    void set_icon(display::SurfaceId id, const display::IconPixels& big, const display::IconPixels& small) override
    {
        ++calls;
        HeadlessBackend::set_icon(id, big, small);
    }
    int calls = 0;
};

TEST(WindowIconUpdates, TheDesktopIsToldOnlyWhenTheIconsItShowsChange)
{
    qtest::Driver d;
    auto owned = std::make_unique<IconCountingDisplay>();
    IconCountingDisplay* shown = owned.get();
    win32::set_backend(std::move(owned));
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "IconCounting";
    RegisterClassA(&wc);
    HWND top = CreateWindowExA(0, "IconCounting", "top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    auto solid = [](int size, std::uint32_t argb) {
        return win32::create_icon(win32::IconImage{size, size, std::vector<std::uint32_t>(size * size, argb)});
    };
    HICON red = solid(32, 0xFFFF0000), blue = solid(16, 0xFF0000FF);
    struct Step {
        const char* what;
        WPARAM which;
        HICON icon;
        int calls;
    };
    const Step steps[] = {
        {"the first icon", ICON_BIG, red, 1},
        {"the same handle as the small one shows nothing new", ICON_SMALL, red, 1},
        {"a small icon of its own", ICON_SMALL, blue, 2},
        {"the same again", ICON_SMALL, blue, 2},
        {"the big one changes", ICON_BIG, blue, 3},
        {"without a big one the small one stands in: the same pixels", ICON_BIG, nullptr, 3},
    };
    for (const Step& st : steps) {
        SendMessageA(top, WM_SETICON, st.which, reinterpret_cast<LPARAM>(st.icon));
        EXPECT_EQ(shown->calls, st.calls) << st.what;
    }
    // An icon destroyed and another made, perhaps at the same address, is a change.
    DestroyIcon(blue);
    HICON green = solid(16, 0xFF00FF00);
    SendMessageA(top, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(green));
    EXPECT_EQ(shown->calls, 4);
    const display::HeadlessSurface* s = shown->surface(qtest::Driver::surface_of(top));
    ASSERT_NE(s, nullptr);
    ASSERT_FALSE(s->small_icon.argb.empty());
    EXPECT_EQ(s->small_icon.argb.front(), 0xFF00FF00u);
    DestroyWindow(top);
    DestroyIcon(red);
    DestroyIcon(green);
}

}  // namespace
