// What the windowing layer does when things go wrong around it. The program asked to end (a
// termination signal, the session's end): whatever is on the screen ends, the innermost modal
// box first, then the window it disabled, without a second request. A damaged dialog template:
// the failure says what is malformed and at which offset.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unistd.h>

#include "dialog_fixture.h"
#include "dialog/template.h"
#include "display/termination.h"
#include "win32/platform.h"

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

TEST(DamagedTemplates, TheReasonSaysWhatIsMalformedAndWhere)
{
    // Offsets: 0x10 the item count, 0x1e the caption "Test", 0x2e the font name; the only item
    // at 0x48, its title at 0x64; 114 bytes in all.
    auto good = dialog_with_button();
    constexpr std::size_t kNone = ~std::size_t{0};
    struct Case {
        const char* what;
        std::size_t cut;  // bytes kept
        std::size_t at;   // where a word is changed
        WORD value;
        const char* why;
    };
    const Case cases[] = {
        {"nothing at all", 3, kNone, 0,
         "the style or version and signature at offset 0x0 runs past the end of the template (3 bytes)"},
        {"an unknown version", good.size(), 0, 2,
         "the version at offset 0x0 is 2, where an extended template (signature 0xffff at offset 0x2) has 1"},
        {"cut in the caption", 0x22, kNone, 0,
         "the caption at offset 0x1e runs past the end of the template (34 bytes)"},
        {"cut in the font name", 0x38, kNone, 0,
         "the font name at offset 0x2e runs past the end of the template (56 bytes)"},
        {"one item more than there is", good.size(), 0x10, 2,
         "item 2 of 2: its help ID at offset 0x72 runs past the end of the template (114 bytes)"},
        {"cut in the item's title", 0x6a, kNone, 0,
         "item 1 of 1: its title at offset 0x64 runs past the end of the template (106 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> bytes = good;
        if (c.at != kNone) {
            bytes[c.at] = static_cast<BYTE>(c.value & 0xFF);
            bytes[c.at + 1] = static_cast<BYTE>(c.value >> 8);
        }
        bytes.resize(c.cut);
        std::string why;
        EXPECT_FALSE(win32::dlg::parse_template(bytes.data(), bytes.size(), &why));
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(win32::last_dialog_failure(), c.why) << "what the framework is told";
    }
    std::string why = "stale";
    EXPECT_TRUE(win32::dlg::parse_template(good.data(), good.size(), &why));
    EXPECT_EQ(why, "");
}

TEST(DamagedTemplates, AControlThatCannotBeMadeIsNamedWithItsPlace)
{
    Driver d;
    auto w = dialog_template();
    w.item(kButton, {}, "Check", 10, kChild | WS_TABSTOP, 5, 5, 60, 14);
    w.item(0, "NoSuchClass", "x", 11, kChild, 5, 25, 60, 14);
    auto bytes = w.bytes();
    EXPECT_EQ(CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), nullptr,
                                         logging_dialog_proc, 0),
              nullptr);
    EXPECT_EQ(win32::last_dialog_failure(),
              "item 2 of 2 (at offset 0x74, ID 11): its window class \"NoSuchClass\" is not registered");
    // A dialog that is made says nothing.
    auto fine = dialog_with_button();
    HWND made = CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(fine.data()), nullptr,
                                           logging_dialog_proc, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(win32::last_dialog_failure(), "");
    DestroyWindow(made);
}

namespace {

// A display whose teardown shows itself in the exit status.
class TornDownDisplay : public display::HeadlessBackend {
public:
    ~TornDownDisplay() override { _exit(3); }
};

}  // namespace

TEST(InstalledDisplay, IsNotTornDownFromAnExitHandler)
{
    // At exit the connection may be in any state (a handler of its own may be what called exit).
    EXPECT_EXIT(
        {
            win32::set_backend(std::make_unique<TornDownDisplay>());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    // Replaced while the process runs, it goes at once.
    EXPECT_EXIT(
        {
            win32::set_backend(std::make_unique<TornDownDisplay>());
            win32::set_backend(nullptr);
            std::exit(0);
        },
        testing::ExitedWithCode(3), "");
}
