// SDL's Wayland driver as the backend uses it. SDL 2.26 measures a window in the compositor's
// logical units; only a window made high-DPI gets a buffer of the output's own pixels, and only
// such a window tells how many pixels a unit holds. The program works in pixels throughout:
// the backend sizes its windows in units, and SDL's pointer positions come back in pixels.
#pragma once

#include <SDL.h>

namespace display::sdl {

// Whether SDL drives Wayland.
bool on_wayland();

// Pixels per logical unit of the outputs, the largest where they differ (SDL gives a high-DPI
// window the buffer scale of the largest): 1 where SDL does not drive Wayland or cannot tell.
int wayland_output_scale();

// The units a window of `pixels` takes at `scale`: rounded up, so that the whole picture fits.
int units_for_pixels(int pixels, int scale);

// From now on SDL's pointer events carry positions in pixels, `scale` to the unit (1 stops it).
// SDL's queue is changed as events are put in, so every reader sees the same positions.
void scale_pointer_events(int scale);

}  // namespace display::sdl
