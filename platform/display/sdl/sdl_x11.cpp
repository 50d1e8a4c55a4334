#include "sdl_x11.h"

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

struct X11 {
    InternAtom intern_atom = nullptr;
    ChangeProperty change_property = nullptr;
};

// SDL loads libX11 itself when it drives X11; borrow its functions rather than link to it.
const X11& x11() {
    static const X11 functions = [] {
        X11 f;
        void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (!lib) return f;
        f.intern_atom = reinterpret_cast<InternAtom>(dlsym(lib, "XInternAtom"));
        f.change_property = reinterpret_cast<ChangeProperty>(dlsym(lib, "XChangeProperty"));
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

}  // namespace display::sdl
