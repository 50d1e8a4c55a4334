// What the Xvfb tests do to the X server from outside, as a person at the desktop would: the
// command-line tools xdotool, xprop and ImageMagick's import, and one client message that no
// tool sends.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/png.h"

namespace xt {

// Runs a shell command; its standard output, trimmed of the final newline. exit_code gets the
// command's status (127 and up when it could not run).
std::string run(const std::string& command, int* exit_code = nullptr);

// The X window id of the mapped window titled exactly `title`, or "" when none appears.
std::string window_with_title(const std::string& title);

// Screen pixels of a rectangle of the root window, read with ImageMagick.
display::Image grab(const display::Rect& area);

// Asks the window to close as a window manager's close box does (WM_DELETE_WINDOW).
bool send_delete_window(const std::string& window_id);

// The UTF-8 text of an X selection ("PRIMARY", "CLIPBOARD") as another program on the desktop
// reads it; "" when nobody owns it or the owner has not answered within a few seconds. It
// blocks, so a test whose own process owns the selection calls it from a second thread.
std::string read_selection(const std::string& selection);

// Note for callers of xdotool: "mousemove --sync" waits for the pointer to move and so never
// returns when it is already there. The X server applies fake input in order anyway, so a click
// after a plain mousemove lands at the new place.

// A title no other window of the run has.
std::string unique_title(const std::string& stem);

// Pumps the backend until `done` says so for an event taken from it, or until a generous
// deadline passes (a failure, not a measurement). Every event seen is appended to `seen`.
bool pump_until(display::Backend& backend, const std::function<bool(const display::Event&)>& done,
                std::vector<display::Event>* seen = nullptr);

// Takes whatever events are pending now or arrive within a short moment.
std::vector<display::Event> drain(display::Backend& backend);

}  // namespace xt
