#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "display/png.h"
#include "driver.h"
#include "shell.h"
#include "win32/platform.h"

namespace {

struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> g_seen;
bool g_cancel_quits = true;  // whether the window answers IDCANCEL by ending the loop

bool recorded(UINT m) {
    switch (m) {
    case WM_KEYDOWN: case WM_KEYUP: case WM_SYSKEYDOWN: case WM_SYSKEYUP: case WM_CHAR:
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_RBUTTONDOWN: case WM_RBUTTONUP:
    case WM_TIMER: case WM_CLOSE: case WM_COMMAND: case WM_APP:
        return true;
    default:
        return false;
    }
}

LRESULT CALLBACK trace_proc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
    if (recorded(m)) g_seen.push_back({hwnd, m, w, l});
    if (m == WM_COMMAND && LOWORD(w) == IDCANCEL && g_cancel_quits) PostQuitMessage(9);
    return DefWindowProc(hwnd, m, w, l);
}

// A driver and one visible, active top-level window 200x150 at (100, 100) with a child
// 50x30 at (10, 20), both recording what they are sent.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen.clear();
        g_cancel_quits = true;
        WNDCLASS wc{};
        wc.lpfnWndProc = trace_proc;
        wc.lpszClassName = "QtestTrace";
        ASSERT_NE(RegisterClass(&wc), 0);
        top = CreateWindowEx(0, "QtestTrace", "Top", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150,
                             nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(top, nullptr);
        child = CreateWindowEx(0, "QtestTrace", "Child", WS_CHILD | WS_VISIBLE, 10, 20, 50, 30, top,
                               nullptr, nullptr, nullptr);
        ASSERT_NE(child, nullptr);
        SetActiveWindow(top);
        SetFocus(top);
        d.run_until_idle();
        g_seen.clear();
    }

    std::vector<Seen> seen_by(HWND hwnd) const {
        std::vector<Seen> out;
        for (const Seen& s : g_seen)
            if (s.hwnd == hwnd) out.push_back(s);
        return out;
    }

    // The application's message loop, as the test's own code would run it.
    static int message_loop() {
        MSG msg{};
        while (GetMessage(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        return static_cast<int>(msg.wParam);
    }

    qtest::Driver d;
    HWND top = nullptr;
    HWND child = nullptr;
};

}  // namespace

TEST_F(DriverTest, InstallsItsHeadlessDisplay) {
    EXPECT_EQ(win32::backend_if_any(), &d.display());
    EXPECT_NE(d.surface_of(top), 0u);
    EXPECT_EQ(d.surface_of(child), d.surface_of(top));
    ASSERT_NE(d.surface_state(top), nullptr);
    EXPECT_EQ(d.surface_state(top)->frame, (display::Rect{100, 100, 200, 150}));
}

TEST_F(DriverTest, KeysArriveAsAPersonTypesThem) {
    struct Case {
        const char* name;
        int vk;
        unsigned modifiers;
        std::vector<std::pair<UINT, WPARAM>> want;
    };
    const Case cases[] = {
        {"letter types its character", 'B', 0,
         {{WM_KEYDOWN, 'B'}, {WM_CHAR, 'b'}, {WM_KEYUP, 'B'}}},
        {"shift is pressed around the key", 'B', display::ModShift,
         {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'B'}, {WM_CHAR, 'B'}, {WM_KEYUP, 'B'}, {WM_KEYUP, VK_SHIFT}}},
        {"ctrl+letter gives its control character", 'A', display::ModCtrl,
         {{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'A'}, {WM_CHAR, 0x01}, {WM_KEYUP, 'A'}, {WM_KEYUP, VK_CONTROL}}},
        {"enter", VK_RETURN, 0, {{WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 0x0D}, {WM_KEYUP, VK_RETURN}}},
        {"space types a space", VK_SPACE, 0, {{WM_KEYDOWN, VK_SPACE}, {WM_CHAR, ' '}, {WM_KEYUP, VK_SPACE}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_seen.clear();
        d.key(c.vk, c.modifiers);
        d.run_until_idle();
        std::vector<std::pair<UINT, WPARAM>> got;
        for (const Seen& s : seen_by(top)) got.emplace_back(s.message, s.wParam);
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(DriverTest, AltKeysAreSystemKeys) {
    d.key('X', display::ModAlt);
    d.run_until_idle();
    std::vector<UINT> for_x;
    for (const Seen& s : seen_by(top))
        if (s.wParam == 'X') for_x.push_back(s.message);
    EXPECT_EQ(for_x, (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSKEYUP}));
}

TEST_F(DriverTest, TypedTextIsOneCharPerCodePoint) {
    d.type("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");  // a, e acute, euro sign, a face
    d.run_until_idle();
    std::vector<WPARAM> chars;
    for (const Seen& s : seen_by(top)) {
        EXPECT_EQ(s.message, UINT(WM_CHAR));
        chars.push_back(s.wParam);
    }
    EXPECT_EQ(chars, (std::vector<WPARAM>{'a', 0xE9, 0x20AC, 0x1F600}));
}

TEST_F(DriverTest, ClicksLandInTheChildAtItsClientPoint) {
    struct Case { int button; UINT down, up; int x, y; };
    for (Case c : {Case{display::ButtonLeft, WM_LBUTTONDOWN, WM_LBUTTONUP, 3, 4},
                   Case{display::ButtonRight, WM_RBUTTONDOWN, WM_RBUTTONUP, 49, 29}}) {
        SCOPED_TRACE(c.button);
        g_seen.clear();
        d.click(child, c.x, c.y, c.button);
        d.run_until_idle();
        std::vector<Seen> want{{child, c.down, c.button == display::ButtonLeft ? WPARAM(MK_LBUTTON) : WPARAM(MK_RBUTTON),
                                MAKELPARAM(c.x, c.y)},
                               {child, c.up, 0, MAKELPARAM(c.x, c.y)}};
        EXPECT_EQ(g_seen, want);
    }
}

TEST_F(DriverTest, StepsRunInOrderEachTimeTheLoopGoesIdle) {
    std::vector<std::string> order;
    d.then([&] {
        order.push_back("first");
        d.key(VK_RETURN);
    });
    d.then([&] {
        for (const Seen& s : g_seen)
            if (s.message == WM_KEYDOWN && s.wParam == VK_RETURN) order.push_back("enter handled");
        order.push_back("second");
        PostQuitMessage(5);
    });
    EXPECT_EQ(message_loop(), 5);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "enter handled", "second"}));
    EXPECT_EQ(d.steps_left(), 0u);
}

TEST_F(DriverTest, LoopIdleWithNoStepLeftFailsAndIsEnded) {
    struct Case { const char* name; bool cancel_quits; int want_code; };
    for (Case c : {Case{"window ends on IDCANCEL", true, 9}, Case{"window ignores IDCANCEL", false, 0}}) {
        SCOPED_TRACE(c.name);
        g_cancel_quits = c.cancel_quits;
        d.run_until_idle();  // anything the test does between two loops parts their endings
        g_seen.clear();
        int code = -1;
        EXPECT_NONFATAL_FAILURE(code = message_loop(), "went idle with no test step left");
        EXPECT_EQ(code, c.want_code);
        ASSERT_FALSE(g_seen.empty());
        EXPECT_EQ(g_seen.front(), (Seen{top, WM_COMMAND, IDCANCEL, 0}));
    }
}

TEST(DriverAlone, StepsThatNeverRanAreReported) {
    EXPECT_NONFATAL_FAILURE(
        {
            qtest::Driver d;
            d.then([] {});
        },
        "never ran");
}

TEST(DriverAlone, EachDriverStartsWithoutWindows) {
    HWND w = nullptr;
    {
        qtest::Driver d;
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "QtestPlain";
        ASSERT_NE(RegisterClass(&wc), 0);
        w = CreateWindowEx(0, "QtestPlain", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(IsWindow(w));
    }
    qtest::Driver d;
    EXPECT_FALSE(IsWindow(w));
    EXPECT_TRUE(d.display().surface_ids().empty());
}

TEST_F(DriverTest, RunUntilIdleTakesPostedWorkButDoesNotWaitForTimers) {
    ASSERT_NE(SetTimer(top, 1, 60000, nullptr), 0u);
    PostMessage(top, WM_APP, 7, 8);
    EXPECT_GE(d.run_until_idle(), 1);
    EXPECT_EQ(g_seen, (std::vector<Seen>{{top, WM_APP, 7, 8}}));
    KillTimer(top, 1);

    PostQuitMessage(3);
    d.run_until_idle();
    EXPECT_EQ(d.quit_code(), 3);
}

TEST_F(DriverTest, DesktopActionsReachTheWindow) {
    d.minimize(top);
    d.run_until_idle();
    EXPECT_TRUE(IsIconic(top));
    EXPECT_TRUE(d.surface_state(top)->minimized);
    d.restore(top);
    d.run_until_idle();
    EXPECT_FALSE(IsIconic(top));

    d.close(top);
    d.run_until_idle();
    EXPECT_EQ(g_seen.back().message, UINT(WM_CLOSE));
    EXPECT_FALSE(IsWindow(top));
}

TEST_F(DriverTest, PixelsAndScreenshotsAreInTheWindowsClientCoordinates) {
    auto px = d.display().pixels(d.surface_of(top));
    ASSERT_NE(px.pixels, nullptr);
    px.row(20 + 3)[10 + 2] = 0x00FF0000u;  // the child's client point (2, 3)
    px.row(0)[0] = 0x000000FFu;
    EXPECT_EQ(d.pixel(child, 2, 3), RGB(255, 0, 0));
    EXPECT_EQ(d.pixel(top, 12, 23), RGB(255, 0, 0));
    EXPECT_EQ(d.pixel(top, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(d.pixel(top, 200, 0), CLR_INVALID);

    const std::string file = (std::filesystem::temp_directory_path() /
                              ("quorvel-driver-" + std::to_string(::getpid()) + ".png")).string();
    ASSERT_TRUE(d.screenshot(child, file));
    display::Image image;
    std::string error;
    ASSERT_TRUE(display::read_png(file, image, error)) << error;
    std::filesystem::remove(file);
    ASSERT_EQ(image.width, 50);
    ASSERT_EQ(image.height, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x) {
            const std::uint32_t v = image.at(x, y);
            ASSERT_EQ(RGB(v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF), d.pixel(child, x, y)) << x << "," << y;
        }
}

// Run only by the test below, in a child process: it must fail.
TEST(DriverAlone, DISABLED_FailsWithAWindowShown) {
    qtest::Driver d;
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "QtestShown";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND w = CreateWindowEx(0, "QtestShown", "Shown", WS_POPUP | WS_VISIBLE, 0, 0, 6, 4, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    d.display().pixels(d.surface_of(w)).row(3)[5] = 0x00ABCDEFu;
    ADD_FAILURE() << "failing on purpose";
}

TEST(DriverAlone, FailedTestLeavesPicturesWhenAsked) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("quorvel-shots-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string command = "QUORVEL_TEST_SCREENSHOTS=" + qtest::shell_quote(folder.string()) + " " +
                                qtest::shell_quote(fs::read_symlink("/proc/self/exe").string()) +
                                " --gtest_also_run_disabled_tests --gtest_filter=DriverAlone.DISABLED_FailsWithAWindowShown"
                                " >/dev/null 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0);
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string().rfind("DriverAlone.DISABLED_FailsWithAWindowShown-", 0), 0u)
        << files[0];
    display::Image image;
    std::string error;
    ASSERT_TRUE(display::read_png(files[0].string(), image, error)) << error;
    EXPECT_EQ(image.width, 6);
    EXPECT_EQ(image.at(5, 3), 0x00ABCDEFu);
    fs::remove_all(folder);
}

TEST_F(DriverTest, ReadsTextClassAndCheckState) {
    EXPECT_EQ(d.text_of(top), "Top");
    EXPECT_EQ(d.class_of(top), "QtestTrace");
    EXPECT_EQ(d.text_of(nullptr), "");
    EXPECT_EQ(d.active(), top);

    HWND box = CreateWindowEx(0, "Button", "Tick \xE2\x9C\x93", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10, 60,
                              100, 20, top, nullptr, nullptr, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(d.text_of(box), "Tick \xE2\x9C\x93");
    for (bool want : {true, false}) {
        d.click(box, 5, 10);
        d.run_until_idle();
        EXPECT_EQ(d.is_checked(box), want);
    }
}
