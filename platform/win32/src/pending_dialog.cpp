// Placeholders that keep the library linking while the real functions are written.
// Whoever implements a function deletes its placeholder here; the file goes when empty.
#include "win32/windows.h"

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM initParam) { return {}; }
HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATE tmpl, HWND parent, DLGPROC proc, LPARAM initParam) { return {}; }
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM initParam) { return {}; }
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATE tmpl, HWND parent, DLGPROC proc, LPARAM initParam) { return {}; }
BOOL EndDialog(HWND dialog, INT_PTR result) { return {}; }
LRESULT DefDlgProcA(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) { return {}; }
BOOL IsDialogMessageA(HWND dialog, LPMSG msg) { return {}; }
BOOL MapDialogRect(HWND dialog, LPRECT rect) { return {}; }
LONG GetDialogBaseUnits() { return {}; }
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) { return {}; }
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) { return {}; }
BOOL CheckDlgButton(HWND dialog, int id, UINT check) { return {}; }
UINT IsDlgButtonChecked(HWND dialog, int id) { return {}; }
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) { return {}; }
int MessageBoxExA(HWND owner, LPCSTR text, LPCSTR caption, UINT type, WORD languageId) { return {}; }
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height) { return {}; }
BOOL DestroyCaret() { return {}; }
BOOL ShowCaret(HWND hwnd) { return {}; }
BOOL HideCaret(HWND hwnd) { return {}; }
BOOL SetCaretPos(int x, int y) { return {}; }
BOOL GetCaretPos(LPPOINT point) { return {}; }
UINT GetCaretBlinkTime() { return {}; }
void InitCommonControls() { }
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) { return {}; }
