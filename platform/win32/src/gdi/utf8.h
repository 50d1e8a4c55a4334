// UTF-8 decoding for text output. An invalid or truncated sequence yields U+FFFD for its first
// byte and decoding resumes at the next one; nothing past the given length is read.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace win32::gdi {

struct CodePoint {
    char32_t cp;
    std::size_t offset;  // first byte in the text
    std::size_t length;  // bytes
};

std::vector<CodePoint> decode_utf8(std::string_view text);

}  // namespace win32::gdi
