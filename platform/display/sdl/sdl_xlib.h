// The Xlib functions the backend calls itself. SDL loads libX11 when it drives X11; the backend
// borrows its functions rather than link to the library, so a Wayland-only desktop needs none.
#pragma once

#include <SDL_syswm.h>

namespace display::sdl {

using WireToEvent = Bool (*)(Display*, XEvent*, void* wire);

struct Xlib {
    decltype(&XInternAtom) intern_atom = nullptr;
    decltype(&XInternAtoms) intern_atoms = nullptr;
    decltype(&XChangeProperty) change_property = nullptr;
    decltype(&XGetWindowProperty) get_window_property = nullptr;
    decltype(&XDeleteProperty) delete_property = nullptr;
    decltype(&XOpenDisplay) open_display = nullptr;
    decltype(&XCloseDisplay) close_display = nullptr;
    decltype(&XResourceManagerString) resource_manager_string = nullptr;
    decltype(&XSetErrorHandler) set_error_handler = nullptr;
    decltype(&XSetIOErrorHandler) set_io_error_handler = nullptr;
    // Declared with the wire event as void*: its type belongs to libX11's private headers.
    WireToEvent (*set_wire_to_event)(Display*, int, WireToEvent) = nullptr;
    decltype(&XBell) bell = nullptr;
    decltype(&XFlush) flush = nullptr;
    decltype(&XPending) pending = nullptr;
    decltype(&XCreateSimpleWindow) create_simple_window = nullptr;
    decltype(&XDestroyWindow) destroy_window = nullptr;
    decltype(&XMapRaised) map_raised = nullptr;
    decltype(&XUnmapWindow) unmap_window = nullptr;
    decltype(&XMoveWindow) move_window = nullptr;
    decltype(&XSelectInput) select_input = nullptr;
    decltype(&XSetSelectionOwner) set_selection_owner = nullptr;
    decltype(&XGetSelectionOwner) get_selection_owner = nullptr;
    decltype(&XConvertSelection) convert_selection = nullptr;
    decltype(&XSendEvent) send_event = nullptr;
    decltype(&XCheckIfEvent) check_if_event = nullptr;
    decltype(&XPutBackEvent) put_back_event = nullptr;
    decltype(&XFree) free = nullptr;
    // Optional: without them a pop-up does not hear clicks outside the program.
    decltype(&XGrabPointer) grab_pointer = nullptr;
    decltype(&XUngrabPointer) ungrab_pointer = nullptr;
    decltype(&XEventsQueued) events_queued = nullptr;

    // Everything the backend's own use of the connection needs (the handlers, the selections,
    // the bell) is there.
    bool complete() const;
};

// libX11's functions as SDL loaded them; every pointer is null when it is not loaded.
const Xlib& xlib();

}  // namespace display::sdl
