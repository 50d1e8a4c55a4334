// UTF-16 (as resources store text) to UTF-8 (as this platform hands text out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace win32::res {

// Reads count little-endian UTF-16 units from bytes (no alignment needed). A lone surrogate
// becomes U+FFFD.
std::string utf16le_to_utf8(const std::uint8_t* bytes, std::size_t count);

}  // namespace win32::res
