// SDL opens the X input method as it connects, and for Xlib's own input method (the one used
// where no input-method server runs) that means reading and compiling the locale's whole Compose
// table: about three quarters of the work the program does before its first frame. Where SDL is
// linked to libX11, as distributions build it, its input-method calls come here on their way to
// libX11: the input method it asks for while it starts is opened for real only when SDL first
// hands an event to Xlib's filter, that is, after the first frame, before any key has been read.
// SDL gets stand-ins meanwhile, and every input context it made goes on working as made.
#pragma once

namespace display::sdl {

// While on, an input method asked for is opened only when it is first needed (SDL_Init's).
void defer_input_method_on_open(bool on);
// Whether an input method asked for is still waiting to be opened.
bool input_method_open_pending();

}  // namespace display::sdl
