// The window and button messages that winmsg knows by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace winmsg {

std::optional<std::uint32_t> known_message(std::string_view name);

}  // namespace winmsg
