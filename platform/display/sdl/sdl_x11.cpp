#include "sdl_x11.h"

#include <cstring>

#include "sdl_resources.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

namespace display::sdl {
namespace {

// Motif window-manager hint bits.
constexpr unsigned long kHintsFunctions = 1, kHintsDecorations = 2;
constexpr unsigned long kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16,
                        kFuncClose = 32;
constexpr unsigned long kDecorAll = 1;

using InternAtom = Atom (*)(Display*, const char*, Bool);
using ChangeProperty = int (*)(Display*, ::Window, Atom, Atom, int, int, const unsigned char*, int);
using OpenDisplay = Display* (*)(const char*);
using CloseDisplay = int (*)(Display*);
using ResourceManagerString = char* (*)(Display*);

struct X11 {
    InternAtom intern_atom = nullptr;
    ChangeProperty change_property = nullptr;
    OpenDisplay open_display = nullptr;
    CloseDisplay close_display = nullptr;
    ResourceManagerString resource_manager_string = nullptr;
};

// SDL loads libX11 itself when it drives X11; borrow its functions rather than link to it.
const X11& x11() {
    static const X11 functions = [] {
        X11 f;
        void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (!lib) return f;
        f.intern_atom = reinterpret_cast<InternAtom>(dlsym(lib, "XInternAtom"));
        f.change_property = reinterpret_cast<ChangeProperty>(dlsym(lib, "XChangeProperty"));
        f.open_display = reinterpret_cast<OpenDisplay>(dlsym(lib, "XOpenDisplay"));
        f.close_display = reinterpret_cast<CloseDisplay>(dlsym(lib, "XCloseDisplay"));
        f.resource_manager_string =
            reinterpret_cast<ResourceManagerString>(dlsym(lib, "XResourceManagerString"));
        dlclose(lib);  // SDL keeps it loaded
        return f;
    }();
    return functions;
}

}  // namespace

void offer_frame_functions(SDL_Window* window, const SurfaceDesc& desc) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    const X11& f = x11();
    if (!f.intern_atom || !f.change_property) return;

    unsigned long functions = kFuncMove;
    if (desc.resizable) functions |= kFuncResize;
    if (desc.has_minimize_box) functions |= kFuncMinimize;
    if (desc.has_maximize_box) functions |= kFuncMaximize;
    if (desc.has_close_box) functions |= kFuncClose;
    const unsigned long hints[5] = {kHintsFunctions | kHintsDecorations, functions, kDecorAll, 0, 0};
    Display* dpy = info.info.x11.display;
    const Atom atom = f.intern_atom(dpy, "_MOTIF_WM_HINTS", False);
    f.change_property(dpy, info.info.x11.window, atom, atom, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(hints), 5);
}

int xft_dpi() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return 0;
    const X11& f = x11();
    if (!f.open_display || !f.close_display || !f.resource_manager_string) return 0;
    // SDL keeps its connection to itself; a short one of our own reads the same database.
    Display* dpy = f.open_display(nullptr);
    if (!dpy) return 0;
    const char* resources = f.resource_manager_string(dpy);
    const int dpi = resources ? xft_dpi_from(resources) : 0;
    f.close_display(dpy);
    return dpi;
}

}  // namespace display::sdl
