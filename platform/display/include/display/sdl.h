// The SDL2 backend: one real desktop window per surface (X11 or Wayland), software-rendered.
#pragma once

#include <memory>
#include <string>

#include "display/display.h"

namespace display {

// Initialises SDL's video subsystem and returns the backend, or null with SDL's reason in
// why_not when there is no desktop to talk to.
std::unique_ptr<Backend> create_sdl_backend(std::string& why_not);

}  // namespace display
