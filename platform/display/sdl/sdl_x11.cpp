#include "sdl_x11.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "sdl_resources.h"
#include "sdl_xlib.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <xcb/xcb.h>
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
    borrow(lib, f.pending, "XPending");
    borrow(lib, f.create_simple_window, "XCreateSimpleWindow");
    borrow(lib, f.destroy_window, "XDestroyWindow");
    borrow(lib, f.map_raised, "XMapRaised");
    borrow(lib, f.unmap_window, "XUnmapWindow");
    borrow(lib, f.move_window, "XMoveWindow");
    borrow(lib, f.select_input, "XSelectInput");
    borrow(lib, f.set_selection_owner, "XSetSelectionOwner");
    borrow(lib, f.get_selection_owner, "XGetSelectionOwner");
    borrow(lib, f.convert_selection, "XConvertSelection");
    borrow(lib, f.send_event, "XSendEvent");
    borrow(lib, f.check_if_event, "XCheckIfEvent");
    borrow(lib, f.put_back_event, "XPutBackEvent");
    borrow(lib, f.free, "XFree");
    borrow(lib, f.grab_pointer, "XGrabPointer");
    borrow(lib, f.ungrab_pointer, "XUngrabPointer");
    borrow(lib, f.events_queued, "XEventsQueued");
    dlclose(lib);  // SDL keeps it loaded
    return f;
}

}  // namespace

bool Xlib::complete() const
{
    return intern_atom && intern_atoms && change_property && get_window_property && delete_property &&
           set_error_handler && set_io_error_handler && set_wire_to_event && bell && flush && pending &&
           create_simple_window && destroy_window && select_input && set_selection_owner &&
           get_selection_owner && convert_selection && send_event && check_if_event && put_back_event && free;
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

namespace {

// The window and the connection it lives on, or a null display when the window is not an X11
// one or the functions the callers need are not loaded.
struct XTarget {
    Display* dpy = nullptr;
    ::Window window = 0;
};

XTarget x_target(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    const Xlib& f = xlib();
    if (!f.intern_atom || !f.change_property || !f.get_window_property || !f.send_event || !f.free ||
        !f.flush)
        return {};
    return {info.info.x11.display, info.info.x11.window};
}

// A message to the window manager about `about` (EWMH: sent to the root window).
void tell_window_manager(const XTarget& t, const char* type, const long (&data)[5]) {
    const Xlib& f = xlib();
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.display = t.dpy;
    event.xclient.window = t.window;
    event.xclient.message_type = f.intern_atom(t.dpy, type, False);
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = data[i];
    f.send_event(t.dpy, DefaultRootWindow(t.dpy), False, SubstructureRedirectMask | SubstructureNotifyMask,
                 &event);
    f.flush(t.dpy);
}

}  // namespace

void mark_as_dialog(SDL_Window* window) {
    const XTarget t = x_target(window);
    if (!t.dpy) return;
    const Xlib& f = xlib();
    const Atom type = f.intern_atom(t.dpy, "_NET_WM_WINDOW_TYPE", False);
    const unsigned long dialog = f.intern_atom(t.dpy, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    f.change_property(t.dpy, t.window, type, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&dialog), 1);
}

void set_modal_state(SDL_Window* window, bool modal, bool mapped) {
    const XTarget t = x_target(window);
    if (!t.dpy) return;
    const Xlib& f = xlib();
    const Atom modal_atom = f.intern_atom(t.dpy, "_NET_WM_STATE_MODAL", False);
    if (mapped) {
        // Action 1 adds, 0 removes; source 1 is an application.
        tell_window_manager(t, "_NET_WM_STATE", {modal ? 1 : 0, static_cast<long>(modal_atom), 0, 1, 0});
        return;
    }
    const Atom state = f.intern_atom(t.dpy, "_NET_WM_STATE", False);
    std::vector<unsigned long> atoms;
    Atom actual_type = 0;
    int actual_format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (f.get_window_property(t.dpy, t.window, state, 0, 64, False, XA_ATOM, &actual_type, &actual_format,
                              &count, &after, &data) == Success && data) {
        if (actual_format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                if (items[i] != modal_atom) atoms.push_back(items[i]);
        }
        f.free(data);
    }
    if (modal) atoms.push_back(modal_atom);
    f.change_property(t.dpy, t.window, state, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    f.flush(t.dpy);
}

void ask_to_activate(SDL_Window* window, unsigned long from) {
    const XTarget t = x_target(window);
    if (!t.dpy) return;
    // Source 1 (an application), the current time, the program's window that is active now.
    tell_window_manager(t, "_NET_ACTIVE_WINDOW", {1, CurrentTime, static_cast<long>(from), 0, 0});
}

void request_frame_extents(SDL_Window* window) {
    const XTarget t = x_target(window);
    if (!t.dpy) return;
    tell_window_manager(t, "_NET_REQUEST_FRAME_EXTENTS", {0, 0, 0, 0, 0});
}

bool frame_extents(SDL_Window* window, int (&extents)[4]) {
    const XTarget t = x_target(window);
    if (!t.dpy) return false;
    const Xlib& f = xlib();
    const Atom atom = f.intern_atom(t.dpy, "_NET_FRAME_EXTENTS", False);
    Atom actual_type = 0;
    int actual_format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool known = false;
    if (f.get_window_property(t.dpy, t.window, atom, 0, 4, False, XA_CARDINAL, &actual_type, &actual_format, &count,
                              &after, &data) == Success && data) {
        if (actual_format == 32 && count == 4) {
            const auto* items = reinterpret_cast<const long*>(data);
            known = true;
            for (int i = 0; i < 4; ++i) {
                // A frame wider than a screen is no frame.
                if (items[i] < 0 || items[i] > 4096) known = false;
                extents[i] = static_cast<int>(items[i]);
            }
        }
        f.free(data);
    }
    return known;
}

namespace {

// The few XCB calls that ask the server a question without waiting for its answer, on the
// connection under SDL's Xlib one; all null where libxcb or libX11-xcb is not loaded.
struct Xcb {
    xcb_connection_t* (*connection)(Display*) = nullptr;
    xcb_get_property_cookie_t (*get_property)(xcb_connection_t*, uint8_t, xcb_window_t, xcb_atom_t, xcb_atom_t,
                                              uint32_t, uint32_t) = nullptr;
    xcb_get_property_reply_t* (*get_property_reply)(xcb_connection_t*, xcb_get_property_cookie_t,
                                                    xcb_generic_error_t**) = nullptr;
    void* (*get_property_value)(const xcb_get_property_reply_t*) = nullptr;
    int (*get_property_value_length)(const xcb_get_property_reply_t*) = nullptr;
    void (*discard_reply)(xcb_connection_t*, unsigned int) = nullptr;

    bool complete() const {
        return connection && get_property && get_property_reply && get_property_value && get_property_value_length &&
               discard_reply;
    }
};

const Xcb& xcb() {
    static const Xcb functions = [] {
        Xcb f;
        void* xcb_lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
        void* x11_xcb = dlopen("libX11-xcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
        if (xcb_lib && x11_xcb) {
            borrow(x11_xcb, f.connection, "XGetXCBConnection");
            borrow(xcb_lib, f.get_property, "xcb_get_property");
            borrow(xcb_lib, f.get_property_reply, "xcb_get_property_reply");
            borrow(xcb_lib, f.get_property_value, "xcb_get_property_value");
            borrow(xcb_lib, f.get_property_value_length, "xcb_get_property_value_length");
            borrow(xcb_lib, f.discard_reply, "xcb_discard_reply");
        }
        // Both stay loaded with libX11.
        if (xcb_lib) dlclose(xcb_lib);
        if (x11_xcb) dlclose(x11_xcb);
        return f;
    }();
    return functions;
}

}  // namespace

unsigned ask_whether_window_manager_tells_frames(SDL_Window* window) {
    const XTarget t = x_target(window);
    const Xcb& c = xcb();
    if (!t.dpy || !c.complete()) return 0;
    xcb_connection_t* connection = c.connection(t.dpy);
    if (!connection) return 0;
    const Atom supported = xlib().intern_atom(t.dpy, "_NET_SUPPORTED", False);
    return c.get_property(connection, 0, static_cast<xcb_window_t>(DefaultRootWindow(t.dpy)),
                          static_cast<xcb_atom_t>(supported), XA_ATOM, 0, 1024)
        .sequence;
}

void forget_question(Display* dpy, unsigned question) {
    if (!dpy || !question) return;
    const Xcb& c = xcb();
    if (xcb_connection_t* connection = c.complete() ? c.connection(dpy) : nullptr)
        c.discard_reply(connection, question);
}

bool window_manager_tells_frames(SDL_Window* window, unsigned question) {
    const XTarget t = x_target(window);
    if (!t.dpy) return false;
    const Xlib& f = xlib();
    const Xcb& c = xcb();
    if (question && c.complete()) {
        xcb_connection_t* connection = c.connection(t.dpy);
        xcb_get_property_reply_t* reply =
            connection ? c.get_property_reply(connection, xcb_get_property_cookie_t{question}, nullptr) : nullptr;
        if (!reply) return false;
        const Atom wanted = f.intern_atom(t.dpy, "_NET_REQUEST_FRAME_EXTENTS", False);
        bool found = false;
        if (reply->format == 32) {
            const auto* items = static_cast<const std::uint32_t*>(c.get_property_value(reply));
            const int count = c.get_property_value_length(reply);
            for (int i = 0; i < count && !found; ++i) found = items[i] == wanted;
        }
        std::free(reply);
        return found;
    }
    const Atom supported = f.intern_atom(t.dpy, "_NET_SUPPORTED", False);
    const Atom wanted = f.intern_atom(t.dpy, "_NET_REQUEST_FRAME_EXTENTS", False);
    Atom actual_type = 0;
    int actual_format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (f.get_window_property(t.dpy, DefaultRootWindow(t.dpy), supported, 0, 1024, False, XA_ATOM, &actual_type,
                              &actual_format, &count, &after, &data) == Success && data) {
        if (actual_format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count && !found; ++i) found = items[i] == wanted;
        }
        f.free(data);
    }
    return found;
}

bool prepare_popup(SDL_Window* window) {
    const XTarget t = x_target(window);
    const Xlib& f = xlib();
    if (!t.dpy || !f.map_raised || !f.unmap_window) return false;
    // SDL asks for the keyboard in its window hints; a menu's window takes no input focus.
    const Atom hints = f.intern_atom(t.dpy, "WM_HINTS", False);
    Atom actual_type = 0;
    int actual_format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long items[9] = {};
    if (f.get_window_property(t.dpy, t.window, hints, 0, 9, False, hints, &actual_type, &actual_format, &count,
                              &after, &data) == Success && data) {
        if (actual_format == 32)
            for (unsigned long i = 0; i < count && i < 9; ++i) items[i] = reinterpret_cast<const long*>(data)[i];
        f.free(data);
    }
    constexpr long kInputHint = 1;
    items[0] |= kInputHint;
    items[1] = False;
    f.change_property(t.dpy, t.window, hints, hints, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(items),
                      9);
    return true;
}

void map_popup(SDL_Window* window, bool mapped) {
    const XTarget t = x_target(window);
    const Xlib& f = xlib();
    if (!t.dpy || !f.map_raised || !f.unmap_window) return;
    if (mapped)
        f.map_raised(t.dpy, t.window);
    else
        f.unmap_window(t.dpy, t.window);
    f.flush(t.dpy);
}

bool move_unmapped(SDL_Window* window, int x, int y) {
    const XTarget t = x_target(window);
    const Xlib& f = xlib();
    if (!t.dpy || !f.move_window) return false;
    f.move_window(t.dpy, t.window, x, y);
    return true;
}

bool set_window_manager_icons(SDL_Window* window, const IconPixels& big, const IconPixels& small) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    const Xlib& f = xlib();
    if (!f.intern_atom || !f.change_property || !f.delete_property) return false;
    // Format 32 travels as one long per item, whatever the size of a long.
    std::vector<unsigned long> items;
    items.reserve(4 + big.argb.size() + small.argb.size());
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
        f.change_property(dpy, info.info.x11.window, atom, XA_CARDINAL, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
    }
    if (f.flush) f.flush(dpy);
    return true;
}

namespace {

// The desktop's resources as the latest connection to the X server found them.
struct SeenResources {
    std::mutex mutex;
    bool seen = false;
    std::string text;
};

SeenResources& seen_resources() {
    static auto* seen = new SeenResources;  // never destroyed: a connection may open at exit
    return *seen;
}

std::atomic<bool> g_intern_on_next_connection{false};

// The atoms that SDL 2's X11 driver interns as it starts and as it makes a window, one request
// and one wait each, followed by the backend's own. Xlib keeps every atom it has interned, so
// that asked for all at once on a new connection they cost one wait, and SDL's requests for
// them none. A name that another SDL does not use costs nothing but its place in the request.
constexpr const char* kConnectionAtoms[] = {
    // SDL, as it starts.
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_NAME", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_FOCUSED", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_NAME", "_NET_WM_ICON_NAME", "_NET_WM_ICON",
    "_NET_WM_PING", "_NET_WM_WINDOW_OPACITY", "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW", "_NET_FRAME_EXTENTS",
    "_SDL_WAKEUP", "UTF8_STRING", "PRIMARY", "XdndEnter", "XdndPosition", "XdndStatus", "XdndTypeList",
    "XdndActionCopy", "XdndDrop", "XdndFinished", "XdndSelection", "XKLAVIER_STATE", "_NET_SUPPORTING_WM_CHECK",
    "EDID",
    // SDL, as it makes a window, and its work area.
    "_MOTIF_WM_HINTS", "WM_LOCALE_NAME", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
    "STRING", "XdndAware", "_NET_WORKAREA",
    // The backend and its link.
    "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_STATE_MODAL", "_NET_REQUEST_FRAME_EXTENTS", "_NET_SUPPORTED",
    "WM_HINTS", "CLIPBOARD", "TEXT", "TARGETS", "INCR", "QUORVEL_SELECTION", "XdndLeave",
};

}  // namespace

void intern_atoms_on_next_connection(bool on) {
    g_intern_on_next_connection = on;
}

int xft_dpi() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return 0;
    {
        SeenResources& seen = seen_resources();
        std::lock_guard lock(seen.mutex);
        if (seen.seen) return xft_dpi_from(seen.text);
    }
    const Xlib& f = xlib();
    if (!f.open_display || !f.close_display || !f.resource_manager_string) return 0;
    // SDL loads libX11 itself and keeps its connection to itself: a short one of our own
    // reads the same database.
    Display* dpy = f.open_display(nullptr);
    if (!dpy) return 0;
    const char* resources = f.resource_manager_string(dpy);
    const int dpi = resources ? xft_dpi_from(resources) : 0;
    f.close_display(dpy);
    return dpi;
}

}  // namespace display::sdl

// Xlib reads the desktop's resources (the root window's RESOURCE_MANAGER) as it connects, so
// SDL's own connection already holds Xft.dpi. SDL names that connection only through a window,
// and the DPI is wanted before the first one: where SDL is linked to libX11, as distributions
// build it, its XOpenDisplay comes here on the way to libX11's, and the resources are kept.
// Elsewhere nothing calls this, and xft_dpi() asks the server on a connection of its own.
extern "C" Display* XOpenDisplay(_Xconst char* name) {
    using Open = Display* (*)(_Xconst char*);
    using Resources = char* (*)(Display*);
    static std::atomic<Open> real{nullptr};
    Open open = real.load();
    if (!open) {
        open = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "XOpenDisplay"));
        if (!open) return nullptr;
        real.store(open);
    }
    Display* dpy = open(name);
    if (!dpy) return dpy;
    if (display::sdl::g_intern_on_next_connection.exchange(false)) {
        using Intern = Status (*)(Display*, char**, int, Bool, Atom*);
        if (auto intern = reinterpret_cast<Intern>(dlsym(RTLD_NEXT, "XInternAtoms"))) {
            constexpr int count = static_cast<int>(std::size(display::sdl::kConnectionAtoms));
            Atom atoms[count];
            intern(dpy, const_cast<char**>(display::sdl::kConnectionAtoms), count, False, atoms);
        }
    }
    if (auto resources = reinterpret_cast<Resources>(dlsym(RTLD_NEXT, "XResourceManagerString"))) {
        const char* text = resources(dpy);
        auto& seen = display::sdl::seen_resources();
        std::lock_guard lock(seen.mutex);
        seen.seen = true;
        seen.text = text ? text : "";
    }
    return dpy;
}
