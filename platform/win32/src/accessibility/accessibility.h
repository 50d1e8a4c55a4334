// Screen readers. When the desktop's accessibility bus is on, the windows of this process are
// described there by a bridge that is loaded only then; when it is off, nothing here costs more
// than a call that tests one pointer. What the bridge reads it reads on request, through the
// windowing layer's own calls; what changes by itself (focus, a check, text) the windows report
// through the calls below, which do nothing while nobody listens.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "process_state.h"
#include "win32/windows.h"

namespace win32::a11y {

struct Bridge;  // the loaded bridge and what serves it; a member of ProcessState

// Called where a top-level window is about to be made: decides whether the bridge is wanted,
// and if so has the loop start it once the first frame is out. Off unless the session has a bus
// (or QUORVEL_ACCESSIBILITY=1 forces it); QUORVEL_ACCESSIBILITY=0 keeps it off; a headless
// display, which nobody sees, has it only when forced.
void start_if_wanted();
// Loads and starts the bridge now, if it is wanted and not yet there.
void start();

enum class Want { off, on, forced };  // forced: the desktop's own setting is not asked
// The decision from QUORVEL_ACCESSIBILITY's value (null when unset), whether the session has a
// bus and whether the display is headless.
Want wanted(const char* setting, bool session_bus, bool headless);

// Whether the bridge is loaded and on the bus.
bool listening();

enum class State { checked, indeterminate, enabled, focused, is_default, editable, showing, visible };

// Offsets are in bytes of the window's text as it is after the change; the bridge counts them
// in characters.
void focus_changed(HWND hwnd);
void state_changed(HWND hwnd, State state, bool on);
void text_inserted(HWND hwnd, std::size_t byte_offset, std::string_view text);
void text_removed(HWND hwnd, std::size_t byte_offset, std::string_view text);
void caret_moved(HWND hwnd, std::size_t byte_offset);
void selection_changed(HWND hwnd);
void window_created(HWND hwnd);
void window_destroyed(HWND hwnd);
void window_activated(HWND hwnd, bool active);
void name_changed(HWND hwnd);

// Answers what has come from the bus; the loop's idle step calls it. True when it handled
// something, so that the loop looks at its messages again before it sleeps.
bool serve();

}  // namespace win32::a11y
