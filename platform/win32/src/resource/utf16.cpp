/*
 * Converts little-endian UTF-16 to UTF-8 one code point at a time, joining surrogate pairs first.
 * It has no failure result: a surrogate without its partner is replaced, and a zero unit is
 * converted like any other.
 */
#include "resource/utf16.h"

namespace win32::res {

namespace {

void append_utf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

// count is in 16-bit units, so twice as many bytes are read.
std::string utf16le_to_utf8(const std::uint8_t* bytes, std::size_t count)
{
    std::string out;
    out.reserve(count);
    auto unit = [bytes](std::size_t i) {
        return static_cast<std::uint32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    };
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < count) {
            std::uint32_t low = unit(i + 1);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                // The extra increment skips the low half.
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A lone surrogate has no valid UTF-8 form, so U+FFFD stands in for it.
        if (u >= 0xD800 && u < 0xE000)
            u = 0xFFFD;
        append_utf8(out, u);
    }
    return out;
}

}  // namespace win32::res
