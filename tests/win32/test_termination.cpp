// The program asked to end (a termination signal, the session's end): whatever is on the screen
// ends, the innermost modal box first, then the window it disabled, without a second request.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "dialog_fixture.h"
#include "display/termination.h"

using namespace qtest;

namespace {

std::vector<BYTE> dialog_with_button()
{
    auto w = dialog_template();
    w.item(kButton, {}, "Check", 10, kChild | WS_TABSTOP, 5, 5, 60, 14);
    return w.bytes();
}

}  // namespace

TEST(Termination, EndsTheMessageBoxAsIfCancelledThenTheDialog)
{
    struct Case {
        const char* what;
        UINT type;
        int answer;         // what MessageBox returns
        INT_PTR dialog;     // what the dialog returns
        bool needs_grace;   // the box cannot be cancelled: every loop is ended after a while
    };
    const Case cases[] = {
        {"an OK box", MB_OK | MB_ICONEXCLAMATION, IDOK, IDCANCEL, false},
        {"an OK and Cancel box", MB_OKCANCEL, IDCANCEL, IDCANCEL, false},
        {"a Yes and No box, which ignores its close box", MB_YESNO, 0, IDCANCEL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        DialogLog log;
        LogScope scope(log);
        auto bytes = dialog_with_button();
        int answer = -1;
        bool box_was_up = false;
        log.on_command = [&](HWND dlg, int id, int code) {
            if (id == 10 && code == BN_CLICKED)
                answer = MessageBoxA(dlg, "Please enter an integer.", "Quorvel", c.type);
        };
        d.then([&] { d.key(VK_SPACE); });
        d.then([&] {
            box_was_up = Driver::active() != log.dialog && !IsWindowEnabled(log.dialog);
            display::request_termination();
        });
        if (c.needs_grace)
            d.then([] { std::this_thread::sleep_for(std::chrono::milliseconds(700)); });
        INT_PTR result = DialogBoxIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), nullptr,
                                                 logging_dialog_proc, 0);
        EXPECT_TRUE(box_was_up);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(result, c.dialog);
        EXPECT_FALSE(IsWindow(log.dialog));
        if (c.needs_grace) {
            d.run_until_idle();
            EXPECT_EQ(d.quit_code(), 0) << "the quit reaches the outermost loop";
        }
    }
}

TEST(Termination, ClosesEveryShownWindowAndOneShownLater)
{
    Driver d;
    HWND shown = CreateWindowExA(0, "Static", "shown", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 50, nullptr,
                                 nullptr, nullptr, nullptr);
    HWND hidden = CreateWindowExA(0, "Static", "hidden", WS_OVERLAPPEDWINDOW, 0, 0, 100, 50, nullptr, nullptr,
                                  nullptr, nullptr);
    display::request_termination();
    d.run_until_idle();
    EXPECT_FALSE(IsWindow(shown));
    ASSERT_TRUE(IsWindow(hidden)) << "nobody could have closed it";

    // Shown after the request, it is asked too: the request stands until the program ends.
    ShowWindow(hidden, SW_SHOW);
    d.run_until_idle();
    EXPECT_FALSE(IsWindow(hidden));
}

TEST(Termination, BeforeAnyWindowTheFirstDialogShownEnds)
{
    Driver d;
    DialogLog log;
    LogScope scope(log);
    auto bytes = dialog_with_button();
    display::request_termination();
    d.run_until_idle();
    INT_PTR result = DialogBoxIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), nullptr,
                                             logging_dialog_proc, 0);
    EXPECT_EQ(result, IDCANCEL);
}

TEST(Termination, TheCloseBoxOfAWindowDisabledByItsBoxStillDoesNothing)
{
    Driver d;
    DialogLog log;
    LogScope scope(log);
    auto bytes = dialog_with_button();
    int answer = -1;
    HWND box = nullptr;
    bool box_still_up = false;
    log.on_command = [&](HWND dlg, int id, int code) {
        if (id == 10 && code == BN_CLICKED)
            answer = MessageBoxA(dlg, "Please enter an integer.", "Quorvel", MB_OK);
    };
    d.then([&] { d.key(VK_SPACE); });
    d.then([&] {
        box = Driver::active();
        d.close(log.dialog);
    });
    d.then([&] {
        box_still_up = IsWindow(box) && IsWindow(log.dialog) && Driver::active() == box;
        d.key(VK_RETURN);
    });
    d.then([&] { d.key(VK_ESCAPE); });
    INT_PTR result = DialogBoxIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), nullptr,
                                             logging_dialog_proc, 0);
    EXPECT_TRUE(box_still_up);
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(result, IDCANCEL);
}
