// UTF-16 <-> UTF-8 for template strings. Unpaired surrogates become U+FFFD.
#pragma once

#include <string>

namespace win32::dlg {

void append_utf8(std::string& out, char32_t cp);
std::string utf16_to_utf8(const std::u16string& s);
std::u16string utf8_to_utf16(const std::string& s);

}  // namespace win32::dlg
