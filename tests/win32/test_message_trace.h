// A window class that records every message it gets, for message-sequence tests.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "display/headless.h"
#include "win32/platform.h"
#include "win32/windows.h"

namespace trace {

struct Msg {
    HWND hwnd;
    UINT message;
    bool posted;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Msg&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Msg& m)
{
    return os << "{" << m.hwnd << " 0x" << std::hex << m.message << (m.posted ? " posted" : " sent") << " w=0x"
              << m.wParam << " l=0x" << m.lParam << std::dec << "}";
}

// Parameters that the table does not fix (pointers, handles made on the way) are written Any.
constexpr LPARAM Any = static_cast<LPARAM>(0x7A7A7A7A);

struct Log {
    std::vector<Msg> messages;
    bool next_is_posted = false;
    // Messages left out of the log (noise for the test at hand).
    std::vector<UINT> ignored{WM_NCHITTEST,  WM_GETTEXT,           WM_GETTEXTLENGTH,    WM_CTLCOLORBTN,
                              WM_NCACTIVATE, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_GETICON,
                              WM_SETCURSOR,  WM_MOUSEACTIVATE,     WM_PARENTNOTIFY,     WM_MOVE,
                              WM_SIZE,       WM_SHOWWINDOW,        WM_ERASEBKGND};
    // A test's own handling; returning nullopt leaves the message to DefWindowProc.
    std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> on;
};

inline Log& log()
{
    static Log l;
    return l;
}

inline LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Log& l = log();
    bool posted = std::exchange(l.next_is_posted, false);
    if (std::find(l.ignored.begin(), l.ignored.end(), msg) == l.ignored.end())
        l.messages.push_back({hwnd, msg, posted, wParam, lParam});
    if (l.on) {
        if (auto result = l.on(hwnd, msg, wParam, lParam))
            return *result;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Dispatches what the queue holds, marking each message as posted for the log.
inline int drain()
{
    int n = 0;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT)
            break;
        TranslateMessage(&m);
        log().next_is_posted = m.hwnd != nullptr;
        DispatchMessageA(&m);
        log().next_is_posted = false;
        ++n;
    }
    return n;
}

inline void expect_sequence(const std::vector<Msg>& expected)
{
    const auto& got = log().messages;
    bool same = got.size() == expected.size();
    for (size_t i = 0; same && i < got.size(); ++i) {
        const Msg& e = expected[i];
        same = got[i].hwnd == e.hwnd && got[i].message == e.message && got[i].posted == e.posted &&
               (static_cast<LPARAM>(e.wParam) == Any || got[i].wParam == e.wParam) &&
               (e.lParam == Any || got[i].lParam == e.lParam);
    }
    if (!same) {
        std::ostringstream text;
        text << "expected:\n";
        for (const Msg& m : expected)
            text << "  " << m << "\n";
        text << "got:\n";
        for (const Msg& m : got)
            text << "  " << m << "\n";
        ADD_FAILURE() << text.str();
    }
}

// Each test gets a fresh headless display, a fresh window manager and the "Trace" class.
class Fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto b = std::make_unique<display::HeadlessBackend>();
        display = b.get();
        win32::set_backend(std::move(b));
        win32::reset_for_tests();
        log() = Log{};
        WNDCLASSA wc{};
        wc.lpfnWndProc = proc;
        wc.lpszClassName = "Trace";
        wc.cbWndExtra = 16;
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    void TearDown() override
    {
        log().on = nullptr;
        win32::reset_for_tests();
        win32::set_idle_hook(nullptr);
    }
    HWND top(const char* title = "top", DWORD style = WS_OVERLAPPED, HWND owner = nullptr)
    {
        return CreateWindowExA(0, "Trace", title, style, 10, 20, 300, 200, owner, nullptr, nullptr, nullptr);
    }
    HWND child(HWND parent, int id, int x = 0, int y = 0, int w = 50, int h = 20, DWORD style = WS_VISIBLE)
    {
        return CreateWindowExA(0, "Trace", "", WS_CHILD | style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    }
    void clear() { log().messages.clear(); }

    display::HeadlessBackend* display = nullptr;
};

}  // namespace trace
