// What the window layer tells the display about its top-level windows' places.
#include <gtest/gtest.h>

#include "driver.h"
#include "win32/windows.h"

namespace {

HWND top_level(int x, int y, int w, int h, HWND owner = nullptr)
{
    return CreateWindowExA(0, "STATIC", "t", WS_POPUP | WS_CAPTION, x, y, w, h, owner, nullptr, nullptr, nullptr);
}

TEST(SurfaceDesc, AWindowAtTheCentreOfTheWorkAreaOrOfItsOwnerIsMarkedCentred)
{
    qtest::Driver d;
    const display::Rect wa = d.display().work_area();  // 1920 by 1040 at (0, 0)
    HWND owner = top_level(100, 100, 400, 300);
    const struct { const char* name; int x, y, w, h; bool owned, centred; } cases[] = {
        {"work area", wa.x + (wa.width - 300) / 2, wa.y + (wa.height - 200) / 2, 300, 200, false, true},
        {"work area, odd size", wa.x + (wa.width - 301) / 2, wa.y + (wa.height - 201) / 2, 301, 201, false, true},
        {"owner", 100 + (400 - 200) / 2, 100 + (300 - 100) / 2, 200, 100, true, true},
        {"placed", 10, 20, 300, 200, false, false},
        {"two pixels off the owner's centre", 100 + (400 - 200) / 2 + 2, 100 + (300 - 100) / 2, 200, 100, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w = top_level(c.x, c.y, c.w, c.h, c.owned ? owner : nullptr);
        ASSERT_NE(w, nullptr);
        const display::HeadlessSurface* s = d.display().surface(qtest::Driver::surface_of(w));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->desc.centred, c.centred);
        DestroyWindow(w);
    }
    EXPECT_FALSE(d.display().surface(qtest::Driver::surface_of(owner))->desc.centred);
}

}  // namespace
