// What SDL cannot say to an X11 window manager.
#pragma once

#include <SDL.h>

#include "display/display.h"
#include "sdl_xlib.h"

namespace display::sdl {

// Offers the window manager only the frame functions the surface has: the minimize and maximize
// boxes, the close box and resizing (Motif hints, which the common window managers honour by
// leaving those buttons out). Does nothing on other video drivers or when libX11 is not loaded.
void offer_frame_functions(SDL_Window* window, const SurfaceDesc& desc);

// Tells the window manager that the window is a dialog of the one it is transient for. Call
// before the window is first shown.
void mark_as_dialog(SDL_Window* window);

// Makes the dialog modal to its owner or not (_NET_WM_STATE_MODAL): written into the window's
// state while it is not mapped, asked of the window manager while it is.
void set_modal_state(SDL_Window* window, bool modal, bool mapped);

// Asks the window manager to activate the window, on behalf of the program's window `from` (its
// X window, 0 when none is active), as a program does for a box it has just shown.
void ask_to_activate(SDL_Window* window, unsigned long from);

// Makes an SDL pop-up-menu window (override-redirect, which SDL sets on X11) one that never
// takes the input focus. True when the window is an X11 one: it is then shown and hidden with
// map_popup(), not SDL_ShowWindow(), which without a window manager gives the keyboard to every
// window it shows.
bool prepare_popup(SDL_Window* window);
void map_popup(SDL_Window* window, bool mapped);

// Moves a window that has never been mapped (its position as the window manager will first see
// it). SDL_SetWindowPosition() would then wait, in 10 ms steps, for a window manager to move it,
// which none does before the window is mapped. False on other video drivers.
bool move_unmapped(SDL_Window* window, int x, int y);

// Asks the window manager which frame it will draw around the window (_NET_REQUEST_FRAME_EXTENTS);
// the answer comes as the window's _NET_FRAME_EXTENTS. Call before the window is first shown.
void request_frame_extents(SDL_Window* window);
// The window manager's frame around the window: left, right, top, bottom; false while it has
// not said.
bool frame_extents(SDL_Window* window, int (&extents)[4]);
// Asks whether a window manager runs that answers _NET_REQUEST_FRAME_EXTENTS (_NET_SUPPORTED)
// without waiting for the answer; the question's number, or 0 where it cannot be asked so.
unsigned ask_whether_window_manager_tells_frames(SDL_Window* window);
// The answer to that question, waited for only if it has not come in with the answers to other
// requests meanwhile; question 0 asks now and waits.
bool window_manager_tells_frames(SDL_Window* window, unsigned question);
// Drops the answer to a question that will not be taken; dpy is the connection it was asked on.
void forget_question(Display* dpy, unsigned question);

// Gives the window manager the window's icons, every valid one of them, as _NET_WM_ICON (which
// lists sizes for the desktop to choose from); none valid removes the property. False when the
// window is not an X11 one or libX11 is not loaded, so that the caller can ask SDL instead.
bool set_window_manager_icons(SDL_Window* window, const IconPixels& big, const IconPixels& small);

// Interns the atoms that SDL and the backend use on the next X connection that this process
// opens through XOpenDisplay, in one request, so that each of them is known before SDL asks.
// Armed while SDL starts its video driver, whose first connection is the one it works on.
void intern_atoms_on_next_connection(bool on);

}  // namespace display::sdl
