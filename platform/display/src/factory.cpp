#include <cstdlib>
#include <string_view>

#include "display/display.h"
#include "display/headless.h"
#include "display/termination.h"
#if QUORVEL_WITH_SDL
#include "display/sdl.h"
#endif

namespace display {

namespace {

bool has_env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

std::unique_ptr<Backend> create_backend(std::string& why_not) {
    why_not.clear();
    // The program's display, whichever it is, hears when the program is to end.
    catch_termination_signals();
    const char* setting = std::getenv("QUORVEL_DISPLAY");
    const std::string_view choice = setting ? setting : "";
    if (choice == "headless") return std::make_unique<HeadlessBackend>();
    if (!choice.empty() && choice != "sdl") {
        why_not = "unknown QUORVEL_DISPLAY \"" + std::string(choice) + "\": use sdl or headless";
        return nullptr;
    }
#if QUORVEL_WITH_SDL
    if (!has_env("DISPLAY") && !has_env("WAYLAND_DISPLAY")) {
        why_not = "no display: set DISPLAY or WAYLAND_DISPLAY, or QUORVEL_DISPLAY=headless";
        return nullptr;
    }
    std::string sdl_reason;
    auto backend = create_sdl_backend(sdl_reason);
    if (!backend) {
        why_not = "no display: " + (sdl_reason.empty() ? std::string("SDL found none") : sdl_reason) +
                  "; set DISPLAY or WAYLAND_DISPLAY, or QUORVEL_DISPLAY=headless";
    }
    return backend;
#else
    (void)has_env;
    why_not = "no display: this build has no SDL backend; set QUORVEL_DISPLAY=headless";
    return nullptr;
#endif
}

}  // namespace display
