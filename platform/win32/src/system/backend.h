// The display this process draws on, and the drawing that waits to be shown on it. The layers
// above reach the display backend only through here.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "display/display.h"
#include "win32/platform.h"
#include "win32/windows.h"

namespace win32 {

struct DrawnSurfaces {
    std::map<display::SurfaceId, std::vector<display::Rect>> rects;
};

display::Backend& backend();  // the installed one; a headless one is installed on first use if none
// Where it is kept. Only set_backend replaces it, once the windows on the old one are gone;
// nothing destroys it at exit.
std::unique_ptr<display::Backend>& installed_backend();

// GDI reports every change to a surface's pixels here (surface coordinates); the message loop
// presents the collected rectangles before it next sleeps.
void note_surface_drawn(display::SurfaceId surface, const RECT& surface_rect);
// Presents what was drawn since the last call, on every surface.
void present_drawn_surfaces();
// The surface goes away: what was noted as drawn on it is dropped.
void forget_drawn(display::SurfaceId surface);
void forget_all_drawn();

}  // namespace win32
