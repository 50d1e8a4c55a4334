// The predefined window classes ("Button", "Edit", "Static" and the dialog class "#32770").
#pragma once

namespace win32 {

// Registers the predefined classes as global classes. The window manager calls it once, before
// the first class lookup; calling it again does nothing.
void register_builtin_classes();

}  // namespace win32
