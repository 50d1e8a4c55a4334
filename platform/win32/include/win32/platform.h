// Services of this platform that have no Win32 name: choosing the display, hooks for the test
// driver, and screenshots. Program code does not use these; the framework's start-up and tests do.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "display/display.h"
#include "win32/types.h"

namespace win32 {

// Installs the display backend; the window manager uses it from then on. Takes ownership.
// Must be called before the first top-level window is created.
void set_backend(std::unique_ptr<display::Backend> backend);
display::Backend* backend_if_any();
// Creates the backend that create_backend() chooses and installs it; false with a reason if none.
bool install_default_backend(std::string& why_not);

// Called whenever a message loop of this thread is about to sleep because its queue is empty
// (GetMessage, WaitMessage, and the modal loops of dialogs and message boxes, which use them).
// The hook returns true when it did something that may have queued work, and the loop then looks
// at its queue again instead of sleeping. Null removes it.
using IdleHook = std::function<bool()>;
void set_idle_hook(IdleHook hook);

// Takes the display's pending input events into the message queue and handles what needs no
// queue (close requests, minimise). Returns the number of events taken. Message loops call it;
// so can tests.
int pump_display_events();

// Why the latest dialog this thread tried to make from a template could not be made: what is
// malformed in the template and at which offset, or which of its controls could not be created.
// Empty when nothing said why (or the dialog was made).
std::string last_dialog_failure();

// Writes the pixels of a top-level window's surface to a PNG file.
bool screenshot_window(HWND top_level, const std::string& png_path);

// Puts the process's window state back as it was at process start: destroys every window, then
// makes the rest anew (application classes, queue, timers, hooks, held input, caret, cursor, GDI
// objects). Global classes, registered message numbers and the installed backend stay. For
// tests that run several scenarios.
void reset_for_tests();

}  // namespace win32
