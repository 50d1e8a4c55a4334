// Placeholders that keep the library linking while the real functions are written.
// Whoever implements a function deletes its placeholder here; the file goes when empty.
#include "win32/windows.h"

DWORD GetLastError() { return {}; }
void SetLastError(DWORD error) { }
UINT SetErrorMode(UINT mode) { return {}; }
HMODULE GetModuleHandleA(LPCSTR moduleName) { return {}; }
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) { return {}; }
HMODULE LoadLibraryA(LPCSTR fileName) { return {}; }
HMODULE LoadLibraryExA(LPCSTR fileName, void* reserved, DWORD flags) { return {}; }
BOOL FreeLibrary(HMODULE module) { return {}; }
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) { return {}; }
HRSRC FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language) { return {}; }
HGLOBAL LoadResource(HMODULE module, HRSRC resource) { return {}; }
LPVOID LockResource(HGLOBAL data) { return {}; }
DWORD SizeofResource(HMODULE module, HRSRC resource) { return {}; }
BOOL FreeResource(HGLOBAL data) { return {}; }
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int maxCount) { return {}; }
LPSTR GetCommandLineA() { return {}; }
void ExitProcess(UINT exitCode) { }
DWORD GetCurrentThreadId() { return {}; }
void Sleep(DWORD ms) { }
HICON LoadIconA(HINSTANCE instance, LPCSTR name) { return {}; }
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) { return {}; }
BOOL DestroyIcon(HICON icon) { return {}; }
HCURSOR SetCursor(HCURSOR cursor) { return {}; }
