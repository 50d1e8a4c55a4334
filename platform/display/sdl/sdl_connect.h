// Why a display named by DISPLAY or WAYLAND_DISPLAY cannot be reached, in the system's words.
// SDL only says that its driver is "not available"; a person needs the place that was tried
// and the reason (no such socket, connection refused, out of file descriptors).
#pragma once

#include <string>

namespace display::sdl {

// Tries the X server of a DISPLAY value the way Xlib would reach it. "" when a connection can
// be made (then the server itself turned the program down); otherwise one sentence, such as
// cannot connect to the X display ":5" (/tmp/.X11-unix/X5): no such socket
std::string x_display_failure(const std::string& name);

// The same for a WAYLAND_DISPLAY value (a socket name under XDG_RUNTIME_DIR, or a path).
std::string wayland_display_failure(const std::string& name);

}  // namespace display::sdl
