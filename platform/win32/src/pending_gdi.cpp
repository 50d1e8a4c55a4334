// Placeholders that keep the library linking while the real functions are written.
// Whoever implements a function deletes its placeholder here; the file goes when empty.
#include "win32/windows.h"

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) { return {}; }
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) { return {}; }
HDC GetDC(HWND hwnd) { return {}; }
int ReleaseDC(HWND hwnd, HDC dc) { return {}; }
HWND WindowFromDC(HDC dc) { return {}; }
int GetDeviceCaps(HDC dc, int index) { return {}; }
int SaveDC(HDC dc) { return {}; }
BOOL RestoreDC(HDC dc, int saved) { return {}; }
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) { return {}; }
BOOL DeleteObject(HGDIOBJ object) { return {}; }
HGDIOBJ GetStockObject(int index) { return {}; }
HBRUSH CreateSolidBrush(COLORREF color) { return {}; }
HPEN CreatePen(int style, int width, COLORREF color) { return {}; }
HFONT CreateFontIndirectA(const LOGFONTA* font) { return {}; }
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName) { return {}; }
int GetObjectA(HGDIOBJ object, int size, LPVOID buffer) { return {}; }
COLORREF SetTextColor(HDC dc, COLORREF color) { return {}; }
COLORREF GetTextColor(HDC dc) { return {}; }
COLORREF SetBkColor(HDC dc, COLORREF color) { return {}; }
COLORREF GetBkColor(HDC dc) { return {}; }
int SetBkMode(HDC dc, int mode) { return {}; }
int GetBkMode(HDC dc) { return {}; }
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) { return {}; }
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) { return {}; }
BOOL InvertRect(HDC dc, const RECT* rect) { return {}; }
BOOL DrawFocusRect(HDC dc, const RECT* rect) { return {}; }
BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags) { return {}; }
BOOL DrawFrameControl(HDC dc, LPRECT rect, UINT type, UINT state) { return {}; }
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) { return {}; }
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous) { return {}; }
BOOL LineTo(HDC dc, int x, int y) { return {}; }
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) { return {}; }
COLORREF GetPixel(HDC dc, int x, int y) { return {}; }
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) { return {}; }
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) { return {}; }
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) { return {}; }
int GetClipBox(HDC dc, LPRECT rect) { return {}; }
BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous) { return {}; }
BOOL GetViewportOrgEx(HDC dc, LPPOINT origin) { return {}; }
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) { return {}; }
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length, const INT* dx) { return {}; }
int DrawTextA(HDC dc, LPCSTR text, int length, LPRECT rect, UINT format) { return {}; }
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) { return {}; }
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE* size) { return {}; }
BOOL GetTextExtentExPointA(HDC dc, LPCSTR text, int length, int maxExtent, INT* fit, INT* dx, SIZE* size) { return {}; }
int GetTextFaceA(HDC dc, int count, LPSTR faceName) { return {}; }
DWORD GetSysColor(int index) { return {}; }
HBRUSH GetSysColorBrush(int index) { return {}; }
BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return {}; }
