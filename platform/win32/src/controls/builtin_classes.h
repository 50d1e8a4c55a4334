// The predefined window classes ("Button", "Edit", "Static", the dialog class "#32770" and the
// menu class "#32768").
#pragma once

namespace win32 {

// Registers the predefined classes as global classes. The owner of the process state calls it
// once, as it makes the class table; global classes outlive a reset, so once is enough.
void register_builtin_classes();

}  // namespace win32
