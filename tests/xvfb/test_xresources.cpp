// Reading the desktop's font resolution from an X resource database.
#include <gtest/gtest.h>

#include "sdl_resources.h"

namespace {

TEST(XResources, XftDpiIsFoundAndChecked) {
    const struct { const char* resources; int dpi; } cases[] = {
        {"Xft.dpi:\t144\n", 144},
        {"Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n", 120},
        {"Xft.dpi: 96", 96},
        {"Xft.dpi:\t109.7\n", 110},
        {"Xft.dpi:\t144\r\n", 144},
        {"", 0},
        {"Xft.hinting:\t1\n", 0},
        {"Xft.dpi:\tlarge\n", 0},
        {"Xft.dpi:\t144px\n", 0},
        {"Xft.dpi:\t12\n", 0},
        {"Xft.dpi:\t100000\n", 0},
        {"  Xft.dpi:\t144\n", 0},       // not at the start of a line: another entry's text
        {"Emacs.Xft.dpi:\t144\n", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(display::sdl::xft_dpi_from(c.resources), c.dpi) << '"' << c.resources << '"';
}

TEST(XResources, ADpiSettingIsAWholeNumberInRange) {
    const struct { const char* text; std::optional<int> dpi; } cases[] = {
        {"96", 96},   {"48", 48},          {"960", 960},          {"144", 144},
        {"47", {}},   {"961", {}},         {"0", {}},             {"-1", {}},
        {"abc", {}},  {"", {}},            {"96dpi", {}},         {" 96", {}},
        {"+96", {}},  {"1e2", {}},         {"99999999999999", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(display::sdl::dpi_from_setting(c.text), c.dpi) << '"' << c.text << '"';
}

}  // namespace
