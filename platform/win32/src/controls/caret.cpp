#include "controls/caret.h"

#include "process_state.h"

namespace {

constexpr UINT_PTR kBlinkTimer = 0xCA4E7;
constexpr UINT kBlinkMs = 530;

using Caret = win32::CaretState;

Caret& caret()
{
    return *win32::process_state().caret;
}

bool owned()
{
    return caret().hwnd && IsWindow(caret().hwnd);
}

void invert()
{
    Caret& c = caret();
    HDC dc = GetDC(c.hwnd);
    if (!dc)
        return;
    RECT r{c.pos.x, c.pos.y, c.pos.x + c.width, c.pos.y + c.height};
    InvertRect(dc, &r);
    ReleaseDC(c.hwnd, dc);
    c.drawn = !c.drawn;
}

void erase()
{
    if (caret().drawn && owned())
        invert();
    caret().drawn = false;
}

void CALLBACK blink(HWND, UINT, UINT_PTR, DWORD)
{
    if (!owned() || caret().hide_level != 0)
        return;
    invert();
}

void start_blinking()
{
    Caret& c = caret();
    if (!c.drawn)
        invert();
    SetTimer(c.hwnd, kBlinkTimer, kBlinkMs, blink);
}

void stop_blinking()
{
    erase();
    if (owned())
        KillTimer(caret().hwnd, kBlinkTimer);
}

bool mine(HWND hwnd)
{
    return owned() && (!hwnd || hwnd == caret().hwnd);
}

}  // namespace

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height)
{
    if (!IsWindow(hwnd))
        return FALSE;
    DestroyCaret();
    Caret& c = caret();
    c.hwnd = hwnd;
    c.width = width > 0 ? width : (GetSystemMetrics(SM_CXBORDER) > 0 ? GetSystemMetrics(SM_CXBORDER) : 1);
    c.height = height > 0 ? height : (GetSystemMetrics(SM_CYBORDER) > 0 ? GetSystemMetrics(SM_CYBORDER) : 1);
    c.pos = POINT{0, 0};
    c.hide_level = 1;
    c.drawn = false;
    return TRUE;
}

BOOL DestroyCaret()
{
    Caret& c = caret();
    if (!c.hwnd)
        return FALSE;
    if (owned() && c.hide_level == 0)
        stop_blinking();
    c = Caret{};
    return TRUE;
}

BOOL ShowCaret(HWND hwnd)
{
    if (!mine(hwnd))
        return FALSE;
    Caret& c = caret();
    if (c.hide_level == 0)
        return TRUE;
    if (--c.hide_level == 0)
        start_blinking();
    return TRUE;
}

BOOL HideCaret(HWND hwnd)
{
    if (!mine(hwnd))
        return FALSE;
    Caret& c = caret();
    if (c.hide_level++ == 0)
        stop_blinking();
    return TRUE;
}

BOOL SetCaretPos(int x, int y)
{
    if (!owned())
        return FALSE;
    Caret& c = caret();
    if (c.pos.x == x && c.pos.y == y)
        return TRUE;
    bool shown = c.hide_level == 0;
    erase();
    c.pos = POINT{x, y};
    // Moving restarts the blink with the caret on, so it is seen where it went.
    if (shown)
        start_blinking();
    return TRUE;
}

BOOL GetCaretPos(LPPOINT point)
{
    if (!point || !caret().hwnd)
        return FALSE;
    *point = caret().pos;
    return TRUE;
}

UINT GetCaretBlinkTime()
{
    return kBlinkMs;
}
