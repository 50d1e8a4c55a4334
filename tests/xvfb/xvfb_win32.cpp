// The window manager and the predefined controls on a real X server: what a person does with
// the mouse and keyboard reaches the controls, and what they draw reaches the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "gdi/style_painter.h"
#include "display/sdl.h"
#include "win32/platform.h"
#include "win32/windows.h"
#include "x_peer.h"
#include "x_tools.h"

namespace {

constexpr COLORREF kSwatch = RGB(0, 128, 255);
constexpr std::uint32_t kSwatchPixel = 0x0080FF;
constexpr int kCheckId = 101, kEditId = 102, kSwatchId = 103, kPushId = 104;
int g_clicks = 0;  // BN_CLICKED from the push button

LRESULT CALLBACK main_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) PostQuitMessage(7);
    if (msg == WM_COMMAND && LOWORD(wp) == kPushId && HIWORD(wp) == BN_CLICKED) ++g_clicks;
    return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT CALLBACK swatch_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        HBRUSH brush = CreateSolidBrush(kSwatch);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

class WindowsOnX : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        auto backend = display::create_sdl_backend(why);
        ASSERT_TRUE(backend) << why;
        win32::set_backend(std::move(backend));

        WNDCLASSA main_class{};
        main_class.lpfnWndProc = main_proc;
        main_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        main_class.lpszClassName = "XvfbMain";
        RegisterClassA(&main_class);
        WNDCLASSA swatch_class{};
        swatch_class.lpfnWndProc = swatch_proc;
        swatch_class.lpszClassName = "XvfbSwatch";
        RegisterClassA(&swatch_class);

        title = xt::unique_title("Quorvel");
        top = CreateWindowExA(0, "XvfbMain", title.c_str(), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                              200, 150, 320, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(top, nullptr);
        check = child("Button", "Tick me", BS_AUTOCHECKBOX | WS_TABSTOP, {10, 10, 160, 20}, kCheckId);
        edit = child("Edit", "", WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, {10, 40, 160, 24}, kEditId);
        swatch = child("XvfbSwatch", "", 0, {200, 10, 40, 30}, kSwatchId);
        push = child("Button", "Press", BS_PUSHBUTTON | WS_TABSTOP, {200, 80, 90, 26}, kPushId);
        g_clicks = 0;
        ShowWindow(top, SW_SHOW);
        xid = xt::window_with_title(title);
        ASSERT_FALSE(xid.empty());
        SetTimer(top, 1, 30, nullptr);  // so that the loop below looks at its conditions often
        win32::set_idle_hook([this] {
            ++idles;
            return false;
        });
        settle();
    }

    void TearDown() override {
        win32::set_idle_hook(nullptr);
        win32::reset_for_tests();
        win32::set_backend(nullptr);
    }

    HWND child(const char* cls, const char* text, DWORD style, RECT r, int id) {
        HWND hwnd = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                                    r.right, r.bottom, top, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                    nullptr, nullptr);
        EXPECT_NE(hwnd, nullptr) << cls;
        return hwnd;
    }

    // Runs the program's message loop until `done` holds, WM_QUIT arrives (false) or a generous
    // deadline passes (false).
    bool run_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        MSG msg;
        while (std::chrono::steady_clock::now() < deadline) {
            const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
            if (got <= 0) {
                quit_code = static_cast<int>(msg.wParam);
                return false;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            if (done()) return true;
        }
        return false;
    }

    // Runs the loop until it has nothing left to do and has presented what was drawn, which it
    // does each time before it sleeps.
    void settle() {
        const int before = idles;
        run_until([&] { return idles > before && GetUpdateRect(top, nullptr, FALSE) == FALSE; });
        const int painted = idles;
        run_until([&] { return idles > painted; });
    }

    // A child's rectangle on the screen.
    display::Rect on_screen(HWND hwnd) {
        RECT r;
        GetWindowRect(hwnd, &r);
        return {r.left, r.top, r.right - r.left, r.bottom - r.top};
    }

    void click(HWND hwnd, int x, int y) {
        const display::Rect r = on_screen(hwnd);
        xt::run("xdotool mousemove " + std::to_string(r.x + x) + " " + std::to_string(r.y + y) +
                " click 1");
    }

    std::string text_of(HWND hwnd) {
        char buffer[256] = {};
        GetWindowTextA(hwnd, buffer, sizeof buffer);
        return buffer;
    }

    std::string title, xid;
    HWND top = nullptr, check = nullptr, edit = nullptr, swatch = nullptr, push = nullptr;
    int quit_code = -1;
    int idles = 0;
};

TEST_F(WindowsOnX, PaintedChildReachesTheScreenAtItsPlace) {
    const display::Rect where = on_screen(swatch);
    ASSERT_EQ(where.x, 200 + 200);
    ASSERT_EQ(where.y, 150 + 10);
    const display::Image shot = xt::grab({where.x - 1, where.y - 1, where.width + 2, where.height + 2});
    ASSERT_EQ(shot.width, where.width + 2);
    EXPECT_EQ(shot.at(1, 1), kSwatchPixel);
    EXPECT_EQ(shot.at(where.width, where.height), kSwatchPixel);
    EXPECT_NE(shot.at(0, 0), kSwatchPixel);
    EXPECT_NE(shot.at(where.width + 1, where.height + 1), kSwatchPixel);
}

TEST_F(WindowsOnX, ClickingTheCheckBoxTicksItOnScreenToo) {
    // The inside of the box, less its sunken edge, is white until the tick is drawn in it.
    RECT client;
    GetClientRect(check, &client);
    HDC dc = GetDC(check);
    const RECT box = win32::style::check_box_rect(dc, client);
    ReleaseDC(check, dc);
    const RECT inside{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2};
    const display::Rect control = on_screen(check);
    const display::Rect area{control.x + inside.left, control.y + inside.top, inside.right - inside.left,
                             inside.bottom - inside.top};
    const auto dark_on_screen = [&] {
        const display::Image shot = xt::grab(area);
        EXPECT_EQ(shot.width, area.width);
        int dark = 0;
        for (std::uint32_t p : shot.pixels)
            dark += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 96;
        return dark;
    };
    EXPECT_EQ(dark_on_screen(), 0);

    click(check, 8, 10);
    ASSERT_TRUE(run_until([&] { return SendMessageA(check, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
    settle();
    EXPECT_GE(dark_on_screen(), 21) << "the tick (7 columns of 3) never reached the screen";

    const std::string path = "xvfb_checked.png";
    ASSERT_TRUE(win32::screenshot_window(top, path));
    display::Image shot;
    std::string error;
    ASSERT_TRUE(display::read_png(path, shot, error)) << error;
    const display::Image screen = xt::grab(area);
    ASSERT_EQ(screen.width, area.width);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
            ASSERT_EQ(shot.at(10 + inside.left + x, 10 + inside.top + y), screen.at(x, y))
                << "screen and buffer differ at " << x << "," << y;

    click(check, 8, 10);
    ASSERT_TRUE(run_until([&] { return SendMessageA(check, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }));
    settle();
    EXPECT_EQ(dark_on_screen(), 0) << "the tick stayed on the screen";
}

TEST_F(WindowsOnX, ClickingThePushButtonNotifiesItsParent) {
    click(push, 45, 13);
    ASSERT_TRUE(run_until([&] { return g_clicks == 1; })) << g_clicks;
    click(push, 10, 5);
    EXPECT_TRUE(run_until([&] { return g_clicks == 2; })) << g_clicks;
}

TEST_F(WindowsOnX, TypedTextReachesTheEditField) {
    xt::run("timeout 10 xdotool windowfocus --sync " + xid);
    click(edit, 20, 12);
    ASSERT_TRUE(run_until([&] { return GetFocus() == edit; }));
    xt::run("xdotool type --delay 10 'Hello 42'");
    EXPECT_TRUE(run_until([&] { return text_of(edit) == "Hello 42"; })) << text_of(edit);
    xt::run("xdotool key BackSpace BackSpace");
    EXPECT_TRUE(run_until([&] { return text_of(edit) == "Hello "; })) << text_of(edit);
}

TEST_F(WindowsOnX, SpaceTicksTheFocusedCheckBox) {
    xt::run("timeout 10 xdotool windowfocus --sync " + xid);
    click(edit, 20, 12);
    ASSERT_TRUE(run_until([&] { return GetFocus() == edit; }));
    SetFocus(check);
    xt::run("xdotool key space");
    EXPECT_TRUE(run_until([&] { return SendMessageA(check, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
}

TEST_F(WindowsOnX, WindowStylesBecomeWhatTheDesktopOffers) {
    const struct {
        DWORD style, ex_style;
        const char* motif;  // flags, functions, decorations, input mode, status
        bool fixed_size, task_bar;
    } cases[] = {
        // The Quorvel dialog's frame: close box only, fixed size, its own task-bar entry.
        {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_APPWINDOW, "0x3, 0x24, 0x1a, 0x0, 0x0", true, true},
        {WS_OVERLAPPEDWINDOW, 0, "0x3, 0x3e, 0x7e, 0x0, 0x0", false, true},
        {WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW, "0x3, 0x4, 0xa, 0x0, 0x0", true, false},
    };
    for (const auto& c : cases) {
        const std::string name = xt::unique_title("styled");
        HWND hwnd = CreateWindowExA(c.ex_style, "XvfbMain", name.c_str(), c.style | WS_VISIBLE, 50, 60,
                                    150, 90, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        const std::string window = xt::window_with_title(name);
        ASSERT_FALSE(window.empty()) << name;
        const std::string xprop = "xprop -id " + window + " -notype ";
        EXPECT_EQ(xt::run(xprop + "_MOTIF_WM_HINTS"), std::string("_MOTIF_WM_HINTS = ") + c.motif);
        const std::string hints = xt::run(xprop + "WM_NORMAL_HINTS");
        EXPECT_EQ(hints.find("maximum size: 150 by 90") != std::string::npos, c.fixed_size) << hints;
        const std::string state = xt::run(xprop + "_NET_WM_STATE");
        EXPECT_EQ(state.find("SKIP_TASKBAR") == std::string::npos, c.task_bar) << state;
        const std::string geometry = xt::run("xdotool getwindowgeometry " + window);
        EXPECT_NE(geometry.find("Position: 50,60"), std::string::npos) << geometry;
        DestroyWindow(hwnd);
    }
}

TEST_F(WindowsOnX, CloseRequestEndsTheLoop) {
    ASSERT_TRUE(xt::send_delete_window(xid));
    EXPECT_FALSE(run_until([] { return false; }));
    EXPECT_EQ(quit_code, 7) << "the loop ended without WM_QUIT";
    EXPECT_FALSE(IsWindow(top));
    EXPECT_EQ(xt::run("xdotool search --onlyvisible --name '^" + title + "$'"), "");
}

}  // namespace

TEST_F(WindowsOnX, AClickOnTheRootWindowClosesAPopupMenuAndLeavesThePointerFree) {
    HMENU menu = CreatePopupMenu();
    ASSERT_NE(menu, nullptr);
    AppendMenuA(menu, MF_STRING, 1, "First");
    AppendMenuA(menu, MF_STRING, 2, "Second");
    bool clicked = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    win32::set_idle_hook([&] {
        // A menu that the click did not close would keep the test here for good.
        if (std::chrono::steady_clock::now() > give_up) EndMenu();
        HWND shown = FindWindowA("#32768", nullptr);
        if (clicked || !shown || !IsWindowVisible(shown)) return false;
        clicked = true;
        // Far from both windows, on the bare root window.
        xt::run("xdotool mousemove 1100 900 click 1");
        return true;
    });
    const BOOL chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN, 230, 190, 0, top, nullptr);
    win32::set_idle_hook([this] {
        ++idles;
        return false;
    });
    EXPECT_TRUE(clicked) << "the menu never appeared";
    EXPECT_EQ(chosen, 0);
    EXPECT_LT(std::chrono::steady_clock::now(), give_up) << "the click outside did not close the menu";
    HWND still = FindWindowA("#32768", nullptr);
    EXPECT_FALSE(still && IsWindowVisible(still)) << "the menu is still shown";
    settle();
    EXPECT_TRUE(xt::pointer_grab_free()) << "the program still holds the pointer";
    DestroyMenu(menu);
}
