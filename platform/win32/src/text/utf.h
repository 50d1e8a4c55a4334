// Conversions between the UTF-16 that resources and templates store and the UTF-8 that this
// platform hands out. Unpaired surrogates and malformed bytes become U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace win32 {

void append_utf8(std::string& out, char32_t cp);
std::string utf16_to_utf8(std::u16string_view s);
// count little-endian UTF-16 units at bytes, which need no alignment.
std::string utf16le_to_utf8(const std::uint8_t* bytes, std::size_t count);
std::u16string utf8_to_utf16(std::string_view s);

}  // namespace win32
