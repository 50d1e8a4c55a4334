#include "sdl_wayland.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace display::sdl {
namespace {

std::atomic<int> pointer_scale{1};

// SDL calls its event watches as an event is put into its queue, with the event that is then
// queued; wake-ups pushed from other threads come through here too and are left alone.
int SDLCALL scale_pointer(void*, SDL_Event* e) {
    const int scale = pointer_scale.load(std::memory_order_relaxed);
    if (scale <= 1) return 1;
    switch (e->type) {
    case SDL_MOUSEMOTION:
        e->motion.x *= scale;
        e->motion.y *= scale;
        e->motion.xrel *= scale;
        e->motion.yrel *= scale;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        e->button.x *= scale;
        e->button.y *= scale;
        break;
    case SDL_MOUSEWHEEL:
        e->wheel.mouseX *= scale;
        e->wheel.mouseY *= scale;
        break;
    default:
        break;
    }
    return 1;
}

}  // namespace

bool on_wayland() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "wayland") == 0;
}

int wayland_output_scale() {
    if (!on_wayland()) return 1;
    // SDL keeps the outputs' scales to itself and gives a new high-DPI window the largest; a
    // window that is never shown asks nothing of the compositor.
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!probe) return 1;
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(probe, &width, &height);
    SDL_DestroyWindow(probe);
    return std::clamp(width, 1, 10);
}

int units_for_pixels(int pixels, int scale) {
    if (scale <= 1 || pixels <= 0) return pixels;
    return (pixels + scale - 1) / scale;
}

void scale_pointer_events(int scale) {
    pointer_scale = std::max(scale, 1);
    // Once only, also when SDL was ended and started again in between (which forgets watches).
    SDL_DelEventWatch(scale_pointer, nullptr);
    if (scale > 1) SDL_AddEventWatch(scale_pointer, nullptr);
}

}  // namespace display::sdl
