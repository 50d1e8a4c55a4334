// Placeholders that keep the library linking while the real functions are written.
// Whoever implements a function deletes its placeholder here; the file goes when empty.
#include "win32/windows.h"

HICON LoadIconA(HINSTANCE instance, LPCSTR name) { return {}; }
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) { return {}; }
BOOL DestroyIcon(HICON icon) { return {}; }
HCURSOR SetCursor(HCURSOR cursor) { return {}; }
