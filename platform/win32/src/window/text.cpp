#include <algorithm>
#include <climits>
#include <cstdio>

#include "window/desktop_link.h"
#include "window/window_manager.h"

using namespace win32;

int GetWindowTextA(HWND hwnd, LPSTR buffer, int maxCount)
{
    if (buffer && maxCount > 0)
        buffer[0] = '\0';
    if (!wnd_from_handle(hwnd) && is_foreign(hwnd)) {
        // Asked of the window's own thread, which may be busy: the answer is waited for only so long.
        DWORD_PTR copied = 0;
        if (!buffer || maxCount <= 0 ||
            !SendMessageTimeoutA(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer),
                                 SMTO_ABORTIFHUNG, kForeignQueryMs, &copied))
            return 0;
        return static_cast<int>(copied);
    }
    Wnd* w = checked_wnd(hwnd);
    if (!w || !buffer || maxCount <= 0)
        return 0;
    return static_cast<int>(send(w, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd)
{
    if (!wnd_from_handle(hwnd) && is_foreign(hwnd)) {
        DWORD_PTR length = 0;
        if (!SendMessageTimeoutA(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kForeignQueryMs, &length))
            return 0;
        return static_cast<int>(std::min<DWORD_PTR>(length, INT_MAX));
    }
    Wnd* w = checked_wnd(hwnd);
    return w ? static_cast<int>(send(w, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text)
{
    Wnd* w = checked_wnd(hwnd);
    return w ? static_cast<BOOL>(send(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text))) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int maxCount)
{
    if (buffer && maxCount > 0)
        buffer[0] = '\0';
    HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(GetWindowTextA(item, buffer, maxCount)) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text)
{
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowTextA(item, text) : FALSE;
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned)
{
    if (translated)
        *translated = FALSE;
    HWND item = GetDlgItem(dialog, id);
    if (!item)
        return 0;
    char text[64];
    int length = GetWindowTextA(item, text, sizeof text);
    if (length >= static_cast<int>(sizeof text) - 1)
        return 0;  // longer than any number
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        if (negative && !isSigned)
            return 0;
        ++p;
    }
    if (*p < '0' || *p > '9')
        return 0;
    unsigned long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<unsigned>(*p - '0');
        if (value > 0xFFFFFFFFull)
            return 0;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p)
        return 0;
    if (isSigned) {
        long long v = negative ? -static_cast<long long>(value) : static_cast<long long>(value);
        if (v < INT_MIN || v > INT_MAX)
            return 0;
        if (translated)
            *translated = TRUE;
        return static_cast<UINT>(static_cast<int>(v));
    }
    if (translated)
        *translated = TRUE;
    return static_cast<UINT>(value);
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned)
{
    char text[16];
    if (isSigned)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    else
        std::snprintf(text, sizeof text, "%u", value);
    return SetDlgItemTextA(dialog, id, text);
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND item = GetDlgItem(dialog, id);
    return item ? SendMessageA(item, msg, wParam, lParam) : 0;
}
