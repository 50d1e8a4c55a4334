// The platform's message loop as the desktop reaches it: while the loop sleeps in the display's
// wait, a request from another program is read by the loop's own thread, and the display needs
// no wake-up from the listener for it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "desktop/handle.h"
#include "desktop/sender.h"
#include "desktop_fixture.h"
#include "display/headless.h"
#include "win32/platform.h"
#include "win32/windows.h"

namespace {

constexpr UINT kPlusOne = WM_USER + 1;
constexpr UINT kStop = WM_USER + 2;

LRESULT CALLBACK answer(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kPlusOne)
        return static_cast<LRESULT>(wParam + 1);
    if (msg == kStop) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST(PlatformWait, RequestsThatComeWhileTheLoopSleepsAreReadByItsOwnThread)
{
    qtest::ScratchDesktop scratch;
    ASSERT_FALSE(scratch.path().empty());
    // Before anything of the platform joins a desktop.
    setenv("QUORVEL_DESKTOP", scratch.path().c_str(), 1);
    // A display of the test's own: no idle hook that would end the loop.
    auto owned = std::make_unique<display::HeadlessBackend>();
    display::HeadlessBackend& display = *owned;
    win32::set_backend(std::move(owned));
    WNDCLASSA wc{};
    wc.lpfnWndProc = answer;
    wc.lpszClassName = "QtestWaitAnswer";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND window = CreateWindowExA(0, "QtestWaitAnswer", "Answer", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    auto directory = scratch.open();
    ASSERT_TRUE(directory);
    const auto handle = static_cast<win32::desktop::Handle>(reinterpret_cast<UINT_PTR>(window));
    ASSERT_NE(win32::desktop::process_of(handle), 0u) << "the window is not on the desktop";

    std::vector<std::int64_t> answers;
    std::thread other([&] {
        win32::desktop::Sender sender(*directory);
        for (WPARAM i = 0; i < 4; ++i) {
            // Each request comes while the loop is asleep (a send returns once it has been
            // answered, and the loop then goes back to sleep).
            while (display.sleepers() == 0)
                std::this_thread::yield();
            answers.push_back(sender.send(handle, kPlusOne, i, 0, std::nullopt, 0, 5000).value);
        }
        while (display.sleepers() == 0)
            std::this_thread::yield();
        sender.send(handle, kStop, 0, 0, std::nullopt, 0, 5000);
    });
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    other.join();
    EXPECT_EQ(answers, (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(display.counters().wakes, 0) << "the listener handed requests over and woke the display";
    DestroyWindow(window);
    win32::reset_for_tests();
}

}  // namespace
