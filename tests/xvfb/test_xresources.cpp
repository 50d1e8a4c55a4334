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

}  // namespace
