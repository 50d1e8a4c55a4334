// A small program on the platform for the real-window tests: a window titled "Password probe"
// with a password field holding "secret" at (10, 10) and a plain field holding "visible" at
// (10, 50), each 200 x 24 pixels. It ends when the window is closed.
#include <cstdio>
#include <string>

#include "win32/platform.h"
#include "win32/windows.h"

namespace {

LRESULT CALLBACK probe_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

int main()
{
    std::string why;
    if (!win32::install_default_backend(why)) {
        std::fprintf(stderr, "password_program: %s\n", why.c_str());
        return 1;
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = probe_proc;
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = "PasswordProbe";
    RegisterClassA(&wc);
    HWND top = CreateWindowExA(0, "PasswordProbe", "Password probe", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 200, 200,
                               240, 90, nullptr, nullptr, nullptr, nullptr);
    HWND secret = CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "secret", WS_CHILD | WS_VISIBLE | ES_PASSWORD, 10, 10, 200,
                                  24, top, reinterpret_cast<HMENU>(1), nullptr, nullptr);
    CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "visible", WS_CHILD | WS_VISIBLE, 10, 50, 200, 24, top,
                    reinterpret_cast<HMENU>(2), nullptr, nullptr);
    if (!top || !secret)
        return 1;
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    for (HWND child = GetWindow(top, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    ShowWindow(top, SW_SHOW);
    SetFocus(secret);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
