// What SDL cannot say to an X11 window manager.
#pragma once

#include <SDL.h>

#include "display/display.h"

namespace display::sdl {

// Offers the window manager only the frame functions the surface has: the minimize and maximize
// boxes, the close box and resizing (Motif hints, which the common window managers honour by
// leaving those buttons out). Does nothing on other video drivers or when libX11 is not loaded.
void offer_frame_functions(SDL_Window* window, const SurfaceDesc& desc);

}  // namespace display::sdl
