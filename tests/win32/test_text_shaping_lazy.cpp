// The shaping libraries cost nothing to text that does not need them: they are mapped only when
// a line first does. (This test program does not link them itself, unlike the other shaping tests.)
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "gdi/dc.h"
#include "gdi/text_layout.h"
#include "process_maps.h"
#include "win32/windows.h"

namespace {

TEST(TextShapingLazy, PlainTextMapsNeitherLibraryAndShapedTextLoadsBoth)
{
    std::vector<std::uint32_t> pixels(200 * 40, 0x00FFFFFF);
    display::PixelBuffer b{pixels.data(), 200, 40, 200};
    HDC dc = win32::gdi::create_buffer_dc(b, 96);
    ASSERT_NE(dc, nullptr);
    const char* plain = "Quorvel: Send, 1007 \xC3\xA9 \xEF\xAC\x81";  // with a precomposed e and the fi ligature
    RECT r{0, 0, 200, 40};
    SIZE size{};
    ASSERT_TRUE(TextOutA(dc, 0, 0, plain, static_cast<int>(std::string(plain).size())));
    ASSERT_GT(DrawTextA(dc, plain, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS), 0);
    ASSERT_TRUE(GetTextExtentPoint32A(dc, plain, static_cast<int>(std::string(plain).size()), &size));
    EXPECT_FALSE(qtest::mapped_in_this_process("libharfbuzz"));
    EXPECT_FALSE(qtest::mapped_in_this_process("libfribidi"));

    const char* arabic = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7";
    ASSERT_TRUE(TextOutA(dc, 0, 0, arabic, 10));
    if (!win32::gdi::shaping_available()) {
        win32::gdi::delete_dc(dc);
        GTEST_SKIP() << "HarfBuzz or FriBidi is not installed: scripts/setup.sh installs them";
    }
    EXPECT_TRUE(qtest::mapped_in_this_process("libharfbuzz"));
    EXPECT_TRUE(qtest::mapped_in_this_process("libfribidi"));
    win32::gdi::delete_dc(dc);
}

}  // namespace
