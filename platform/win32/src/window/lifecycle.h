// Making and unmaking windows, for CreateWindowEx, DestroyWindow and reset_for_tests.
#pragma once

#include "window/wnd.h"

namespace win32 {

// Links a new window into the manager (handle, class count, tree). Not yet shown or told.
Wnd* new_window(WndClass* cls, HINSTANCE instance, DWORD style, DWORD ex_style, Wnd* parent);
// How a top-level window's surface should look.
display::SurfaceDesc surface_desc(const Wnd* w);
// A window leaving or joining the top level: its surface goes or comes.
void detach_top_level(Wnd* w);
void attach_top_level(Wnd* w);
// Destroys w, its owned windows and its children. With tell false (a failed WM_NCCREATE) only
// WM_NCDESTROY is sent.
void destroy_window(Wnd* w, bool tell = true);
// What a layer above keeps for a window (queued messages, timers) goes when the window is
// unmade, just before WM_NCDESTROY: each such layer registers the step that forgets it, once,
// as the program starts.
using WindowCleanup = void (*)(HWND);
void register_window_cleanup(WindowCleanup step);
// Destroys every window (reset_for_tests, a backend change).
void destroy_all_windows();

}  // namespace win32
