// String tables, for the framework and the dialog layer that need a string whole.
#pragma once

#include <string>

#include "win32/windows.h"

namespace win32::res {

constexpr std::uint16_t RT_STRING_ID = 6;

// The string numbered id from the module's string tables, as UTF-8; false when there is none
// (an empty string counts as none, as LoadString reports it).
bool load_string(HINSTANCE instance, UINT id, std::string& out);

}  // namespace win32::res
