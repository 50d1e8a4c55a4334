#include "sdl_x11.h"

#include <cstring>
#include <vector>

#include "sdl_resources.h"
#include "sdl_xlib.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

namespace display::sdl {
namespace {

// Motif window-manager hint bits.
constexpr unsigned long kHintsFunctions = 1, kHintsDecorations = 2;
constexpr unsigned long kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16,
                        kFuncClose = 32;
constexpr unsigned long kDecorBorder = 2, kDecorResizeHandles = 4, kDecorTitle = 8, kDecorMenu = 16,
                        kDecorMinimize = 32, kDecorMaximize = 64;

template <typename F>
void borrow(void* lib, F& f, const char* name)
{
    f = reinterpret_cast<F>(dlsym(lib, name));
}

Xlib load_xlib()
{
    Xlib f;
    void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!lib)
        return f;
    borrow(lib, f.intern_atom, "XInternAtom");
    borrow(lib, f.intern_atoms, "XInternAtoms");
    borrow(lib, f.change_property, "XChangeProperty");
    borrow(lib, f.get_window_property, "XGetWindowProperty");
    borrow(lib, f.delete_property, "XDeleteProperty");
    borrow(lib, f.open_display, "XOpenDisplay");
    borrow(lib, f.close_display, "XCloseDisplay");
    borrow(lib, f.resource_manager_string, "XResourceManagerString");
    borrow(lib, f.set_error_handler, "XSetErrorHandler");
    borrow(lib, f.set_io_error_handler, "XSetIOErrorHandler");
    borrow(lib, f.set_wire_to_event, "XESetWireToEvent");
    borrow(lib, f.bell, "XBell");
    borrow(lib, f.flush, "XFlush");
    borrow(lib, f.create_simple_window, "XCreateSimpleWindow");
    borrow(lib, f.destroy_window, "XDestroyWindow");
    borrow(lib, f.select_input, "XSelectInput");
    borrow(lib, f.set_selection_owner, "XSetSelectionOwner");
    borrow(lib, f.get_selection_owner, "XGetSelectionOwner");
    borrow(lib, f.convert_selection, "XConvertSelection");
    borrow(lib, f.send_event, "XSendEvent");
    borrow(lib, f.check_if_event, "XCheckIfEvent");
    borrow(lib, f.free, "XFree");
    dlclose(lib);  // SDL keeps it loaded
    return f;
}

}  // namespace

bool Xlib::complete() const
{
    return intern_atom && intern_atoms && change_property && get_window_property && delete_property &&
           set_error_handler && set_io_error_handler && set_wire_to_event && bell && flush &&
           create_simple_window && destroy_window && select_input && set_selection_owner &&
           get_selection_owner && convert_selection && send_event && check_if_event && free;
}

const Xlib& xlib()
{
    // Asked again until SDL has loaded the library (it may not have, the first time).
    static Xlib functions;
    if (!functions.intern_atom)
        functions = load_xlib();
    return functions;
}

void offer_frame_functions(SDL_Window* window, const SurfaceDesc& desc) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    const Xlib& f = xlib();
    if (!f.intern_atom || !f.change_property) return;

    unsigned long functions = kFuncMove;
    if (desc.resizable) functions |= kFuncResize;
    if (desc.has_minimize_box) functions |= kFuncMinimize;
    if (desc.has_maximize_box) functions |= kFuncMaximize;
    if (desc.has_close_box) functions |= kFuncClose;
    // Decorations are named one by one: "all" would let the window manager draw boxes for
    // functions it has just been told the window lacks.
    unsigned long decorations = kDecorBorder | kDecorTitle;
    if (desc.resizable) decorations |= kDecorResizeHandles;
    if (desc.has_close_box) decorations |= kDecorMenu;
    if (desc.has_minimize_box) decorations |= kDecorMinimize;
    if (desc.has_maximize_box) decorations |= kDecorMaximize;
    const unsigned long hints[5] = {kHintsFunctions | kHintsDecorations, functions, decorations, 0, 0};
    Display* dpy = info.info.x11.display;
    const Atom atom = f.intern_atom(dpy, "_MOTIF_WM_HINTS", False);
    f.change_property(dpy, info.info.x11.window, atom, atom, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(hints), 5);
}

bool set_window_manager_icons(SDL_Window* window, const IconPixels& big, const IconPixels& small) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    const Xlib& f = xlib();
    if (!f.intern_atom || !f.change_property || !f.delete_property) return false;
    // Format 32 travels as one long per item, whatever the size of a long.
    std::vector<unsigned long> items;
    for (const IconPixels* icon : {&big, &small}) {
        if (!icon->valid() || (icon == &small && big.valid() && small.width == big.width &&
                               small.height == big.height && small.argb == big.argb))
            continue;
        items.push_back(static_cast<unsigned long>(icon->width));
        items.push_back(static_cast<unsigned long>(icon->height));
        items.insert(items.end(), icon->argb.begin(), icon->argb.end());
    }
    Display* dpy = info.info.x11.display;
    const Atom atom = f.intern_atom(dpy, "_NET_WM_ICON", False);
    if (items.empty()) {
        f.delete_property(dpy, info.info.x11.window, atom);
    } else {
        const Atom cardinal = f.intern_atom(dpy, "CARDINAL", False);
        f.change_property(dpy, info.info.x11.window, atom, cardinal, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
    }
    if (f.flush) f.flush(dpy);
    return true;
}

int xft_dpi() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return 0;
    const Xlib& f = xlib();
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
