// PNG files of 0x00RRGGBB pixels: written for screenshots, read back by tests that compare them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/display.h"

namespace display {

// As write_png(path, pixels), with the reason for a failure. The file appears whole or not at
// all: it is written beside its final name first and renamed into place.
bool write_png(const std::string& path, const PixelBuffer& pixels, std::string& error);

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // rows top to bottom, 0x00RRGGBB, alpha dropped
    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// Reads any PNG that libpng reads (palette, grey, 16-bit and alpha are converted).
bool read_png(const std::string& path, Image& out, std::string& error);

}  // namespace display
