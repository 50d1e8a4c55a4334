// The desktop's font resolution as X11 desktops publish it.
#pragma once

#include <optional>
#include <string_view>

namespace display::sdl {

// The Xft.dpi entry of an X resource database text ("Xft.dpi:\t144"), rounded; 0 when the text
// has none or it is not a number in 48..960.
int xft_dpi_from(std::string_view resources);

// A DPI setting as a person writes it (QUORVEL_DPI): a whole number from 48 to 960, or nullopt.
std::optional<int> dpi_from_setting(std::string_view text);

// Xft.dpi of the X server SDL talks to, or 0 (not X11, no entry, or libX11 not loaded).
int xft_dpi();

}  // namespace display::sdl
