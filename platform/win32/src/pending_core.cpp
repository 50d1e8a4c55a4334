// Placeholders that keep the library linking while the real functions are written.
// Whoever implements a function deletes its placeholder here; the file goes when empty.
#include "win32/windows.h"

ATOM RegisterClassA(const WNDCLASSA* wc) { return {}; }
ATOM RegisterClassExA(const WNDCLASSEXA* wc) { return {}; }
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) { return {}; }
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* wc) { return {}; }
BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR className, WNDCLASSEXA* wc) { return {}; }
int GetClassNameA(HWND hwnd, LPSTR buffer, int maxCount) { return {}; }
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param) { return {}; }
BOOL DestroyWindow(HWND hwnd) { return {}; }
BOOL IsWindow(HWND hwnd) { return {}; }
BOOL IsChild(HWND parent, HWND hwnd) { return {}; }
HWND GetParent(HWND hwnd) { return {}; }
HWND SetParent(HWND child, HWND newParent) { return {}; }
HWND GetAncestor(HWND hwnd, UINT flags) { return {}; }
HWND GetWindow(HWND hwnd, UINT cmd) { return {}; }
HWND GetTopWindow(HWND hwnd) { return {}; }
HWND GetDesktopWindow() { return {}; }
HWND FindWindowA(LPCSTR className, LPCSTR windowName) { return {}; }
HWND GetDlgItem(HWND dialog, int id) { return {}; }
int GetDlgCtrlID(HWND hwnd) { return {}; }
int GetWindowTextA(HWND hwnd, LPSTR buffer, int maxCount) { return {}; }
int GetWindowTextLengthA(HWND hwnd) { return {}; }
BOOL SetWindowTextA(HWND hwnd, LPCSTR text) { return {}; }
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int maxCount) { return {}; }
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) { return {}; }
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) { return {}; }
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) { return {}; }
LONG GetWindowLongA(HWND hwnd, int index) { return {}; }
LONG SetWindowLongA(HWND hwnd, int index, LONG value) { return {}; }
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) { return {}; }
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) { return {}; }
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return {}; }
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return {}; }
BOOL EnableWindow(HWND hwnd, BOOL enable) { return {}; }
BOOL IsWindowEnabled(HWND hwnd) { return {}; }
BOOL ShowWindow(HWND hwnd, int cmd) { return {}; }
BOOL IsWindowVisible(HWND hwnd) { return {}; }
BOOL IsIconic(HWND hwnd) { return {}; }
BOOL IsZoomed(HWND hwnd) { return {}; }
HWND SetFocus(HWND hwnd) { return {}; }
HWND GetFocus() { return {}; }
HWND SetActiveWindow(HWND hwnd) { return {}; }
HWND GetActiveWindow() { return {}; }
BOOL SetForegroundWindow(HWND hwnd) { return {}; }
HWND GetForegroundWindow() { return {}; }
HWND SetCapture(HWND hwnd) { return {}; }
HWND GetCapture() { return {}; }
BOOL ReleaseCapture() { return {}; }
BOOL GetClientRect(HWND hwnd, LPRECT rect) { return {}; }
BOOL GetWindowRect(HWND hwnd, LPRECT rect) { return {}; }
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) { return {}; }
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) { return {}; }
BOOL ClientToScreen(HWND hwnd, LPPOINT point) { return {}; }
BOOL ScreenToClient(HWND hwnd, LPPOINT point) { return {}; }
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) { return {}; }
HWND WindowFromPoint(POINT point) { return {}; }
HWND ChildWindowFromPoint(HWND parent, POINT point) { return {}; }
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) { return {}; }
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return {}; }
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return {}; }
void PostQuitMessage(int exitCode) { }
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) { return {}; }
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) { return {}; }
BOOL WaitMessage() { return {}; }
BOOL TranslateMessage(const MSG* msg) { return {}; }
LRESULT DispatchMessageA(const MSG* msg) { return {}; }
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) { return {}; }
BOOL InSendMessage() { return {}; }
DWORD GetMessageTime() { return {}; }
DWORD GetTickCount() { return {}; }
UINT RegisterWindowMessageA(LPCSTR name) { return {}; }
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) { return {}; }
BOOL KillTimer(HWND hwnd, UINT_PTR id) { return {}; }
SHORT GetKeyState(int virtualKey) { return {}; }
SHORT GetAsyncKeyState(int virtualKey) { return {}; }
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) { return {}; }
BOOL ValidateRect(HWND hwnd, const RECT* rect) { return {}; }
BOOL UpdateWindow(HWND hwnd) { return {}; }
BOOL RedrawWindow(HWND hwnd, const RECT* update, HRGN region, UINT flags) { return {}; }
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) { return {}; }
HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE instance, DWORD threadId) { return {}; }
BOOL UnhookWindowsHookEx(HHOOK hook) { return {}; }
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) { return {}; }
BOOL CallMsgFilterA(LPMSG msg, int code) { return {}; }
BOOL q_SetClipboardText(LPCSTR text) { return {}; }
int q_GetClipboardText(LPSTR buffer, int maxCount) { return {}; }
int GetSystemMetrics(int index) { return {}; }
UINT GetDpiForWindow(HWND hwnd) { return {}; }
UINT GetDpiForSystem() { return {}; }
BOOL SystemParametersInfoA(UINT action, UINT param, LPVOID value, UINT winIni) { return {}; }
BOOL MessageBeep(UINT type) { return {}; }
BOOL WinHelpA(HWND hwnd, LPCSTR helpFile, UINT command, ULONG_PTR data) { return {}; }

#include "wnd.h"
namespace win32 {
Wnd* wnd_from_handle(HWND) { return nullptr; }
Wnd* top_level_of(Wnd* w) { return w; }
POINT client_origin_in_surface(Wnd*) { return {}; }
RECT visible_client_in_surface(Wnd*) { return {}; }
display::Backend& backend() { return *backend_if_any(); }
display::Backend* backend_if_any() { return nullptr; }
void set_backend(std::unique_ptr<display::Backend>) {}
bool install_default_backend(std::string&) { return false; }
void set_idle_hook(IdleHook) {}
int pump_display_events() { return 0; }
bool screenshot_window(HWND, const std::string&) { return false; }
void reset_for_tests() {}
void note_surface_drawn(Wnd*, const RECT&) {}
void present_drawn_surfaces() {}
}  // namespace win32
