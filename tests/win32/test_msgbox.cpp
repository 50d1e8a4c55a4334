// MessageBox: a nested modal loop owned by its window, closed by the keyboard or the close box.
#include <gtest/gtest.h>

#include "dialog_fixture.h"

using namespace qtest;

namespace {

constexpr int kBoxText = 0xFFFF;

struct Seen {
    HWND box = nullptr;
    std::string caption, text;
    bool owner_enabled = true;
};

Seen look_at_box(HWND owner)
{
    Seen s;
    s.box = Driver::active();
    s.caption = Driver::text_of(s.box);
    s.text = Driver::text_of(GetDlgItem(s.box, kBoxText));
    s.owner_enabled = owner && IsWindowEnabled(owner);
    return s;
}

std::vector<int> g_filter_codes;
LRESULT CALLBACK filter_hook(int code, WPARAM wParam, LPARAM lParam)
{
    g_filter_codes.push_back(code);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

TEST(MessageBoxes, NestedInAHandlerItReturnsIdOkAndTheOwnerIsEnabledAgain)
{
    Driver d;
    DialogLog log;
    LogScope scope(log);
    auto w = dialog_template();
    w.item(kButton, {}, "Check", 10, kChild | WS_TABSTOP, 5, 5, 60, 14);
    auto bytes = w.bytes();
    int answer = 0;
    bool enabled_after = false;
    log.on_command = [&](HWND dlg, int id, int code) {
        if (id != 10 || code != BN_CLICKED)
            return;
        answer = MessageBoxA(dlg, "Please enter an integer.", "Quorvel", MB_OK | MB_ICONEXCLAMATION);
        enabled_after = IsWindowEnabled(dlg);
    };
    Seen seen;
    d.then([&] { d.key(VK_SPACE); });
    d.then([&] {
        seen = look_at_box(log.dialog);
        d.key(VK_RETURN);
    });
    d.then([&] { d.key(VK_ESCAPE); });
    INT_PTR result = DialogBoxIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), nullptr,
                                             logging_dialog_proc, 0);
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(seen.caption, "Quorvel");
    EXPECT_EQ(seen.text, "Please enter an integer.");
    EXPECT_NE(seen.box, log.dialog);
    EXPECT_FALSE(seen.owner_enabled);
    EXPECT_TRUE(enabled_after);
    EXPECT_FALSE(IsWindow(seen.box));
    EXPECT_EQ(result, IDCANCEL);
}

TEST(MessageBoxes, KeysAndTheCloseBoxAnswerByTheButtonsItHas)
{
    struct Case {
        const char* what;
        UINT type;
        int vk;  // 0: the close box
        int answer;
    };
    const Case cases[] = {
        {"Enter on OK", MB_OK, VK_RETURN, IDOK},
        {"Space on OK", MB_OK, VK_SPACE, IDOK},
        {"Esc on an OK box", MB_OK, VK_ESCAPE, IDOK},
        {"close box of an OK box", MB_OK, 0, IDOK},
        {"Esc with a Cancel button", MB_OKCANCEL, VK_ESCAPE, IDCANCEL},
        {"Enter takes the first button", MB_YESNO, VK_RETURN, IDYES},
        {"Enter takes the chosen default", MB_YESNO | MB_DEFBUTTON2, VK_RETURN, IDNO},
        {"Tab then Space", MB_OKCANCEL, VK_TAB, IDCANCEL},
        {"the access key of No", MB_YESNO, 'N', IDNO},
        {"Alt and the access key of Retry", MB_RETRYCANCEL, -'R', IDRETRY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        d.then([&] {
            if (c.vk == 0)
                d.close(Driver::active());
            else if (c.vk < 0)
                d.key(-c.vk, display::ModAlt);
            else
                d.key(c.vk);
        });
        if (c.vk == VK_TAB)
            d.then([&] { d.key(VK_SPACE); });
        EXPECT_EQ(MessageBoxA(nullptr, "Text", "Caption", c.type), c.answer);
    }
}

TEST(MessageBoxes, EscapeCannotDismissABoxWithoutCancel)
{
    Driver d;
    Seen after_escape;
    d.then([&] { d.key(VK_ESCAPE); });
    d.then([&] {
        after_escape = look_at_box(nullptr);
        d.key(VK_RIGHT);
    });
    d.then([&] { d.key(VK_RETURN); });
    EXPECT_EQ(MessageBoxA(nullptr, "Sure?", "Question", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(after_escape.text, "Sure?");
}

TEST(MessageBoxes, DefaultCaptionIconAndFocus)
{
    Driver d;
    Seen seen;
    HICON icon = nullptr;
    HWND focus = nullptr, ok = nullptr;
    LONG ok_style = 0;
    d.then([&] {
        seen = look_at_box(nullptr);
        for (HWND c = GetWindow(seen.box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (HICON i = reinterpret_cast<HICON>(SendMessageA(c, STM_GETICON, 0, 0)))
                icon = i;
        focus = GetFocus();
        ok = GetDlgItem(seen.box, IDOK);
        ok_style = GetWindowLongA(ok, GWL_STYLE);
        d.key(VK_RETURN);
    });
    EXPECT_EQ(MessageBoxA(nullptr, "Failed to launch help.", nullptr, MB_OK | MB_ICONEXCLAMATION), IDOK);
    EXPECT_EQ(seen.caption, "Error");
    EXPECT_EQ(icon, LoadIconA(nullptr, IDI_EXCLAMATION));
    ASSERT_TRUE(ok);
    EXPECT_EQ(focus, ok);
    EXPECT_EQ(ok_style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
}

TEST(MessageBoxes, SizedToItsTextAndCentred)
{
    Driver d;
    DialogLog log;
    LogScope scope(log);
    d.display().set_screen(display::Rect{0, 0, 1920, 1080}, display::Rect{0, 40, 1920, 1000});
    auto owner_bytes = dialog_template(150, 80, 20, 20, DS_ABSALIGN).bytes();
    HWND owner = CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(owner_bytes.data()), nullptr,
                                            logging_dialog_proc, 0);
    ASSERT_TRUE(owner);
    RECT short_box{}, long_box{}, owned_box{}, owner_rect{};
    GetWindowRect(owner, &owner_rect);
    auto measure_into = [&](RECT& r) {
        d.then([&] {
            GetWindowRect(Driver::active(), &r);
            d.key(VK_RETURN);
        });
    };
    measure_into(short_box);
    MessageBoxA(nullptr, "Short.", "A", MB_OK);
    measure_into(long_box);
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "words and more words ";
    MessageBoxA(nullptr, text.c_str(), "B", MB_OK);
    measure_into(owned_box);
    MessageBoxA(owner, "Owned.", "C", MB_OK);

    EXPECT_GT(long_box.bottom - long_box.top, short_box.bottom - short_box.top);
    EXPECT_GT(long_box.right - long_box.left, short_box.right - short_box.left);
    EXPECT_LE(long_box.right - long_box.left, 1920);
    EXPECT_NEAR(short_box.left + short_box.right, 1920, 1);
    EXPECT_NEAR(short_box.top + short_box.bottom, 40 + 1040, 1);
    EXPECT_NEAR(owned_box.left + owned_box.right, owner_rect.left + owner_rect.right, 1);
    EXPECT_NEAR(owned_box.top + owned_box.bottom, owner_rect.top + owner_rect.bottom, 1);
}

TEST(MessageBoxes, ItsLoopOffersMessagesToTheFilterAsAMessageBox)
{
    Driver d;
    g_filter_codes.clear();
    HHOOK hook = SetWindowsHookExA(WH_MSGFILTER, filter_hook, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(hook);
    d.then([&] { d.key(VK_RETURN); });
    MessageBoxA(nullptr, "Text", "Caption", MB_OK);
    UnhookWindowsHookEx(hook);
    ASSERT_FALSE(g_filter_codes.empty());
    for (int code : g_filter_codes)
        EXPECT_EQ(code, MSGF_MESSAGEBOX);
}

TEST(MessageBoxes, TaskModalWithoutOwnerHoldsEveryWindowOfTheThread)
{
    Driver d;
    DialogLog log;
    LogScope scope(log);
    auto bytes = dialog_template(80, 40).bytes();
    HWND a = CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), nullptr,
                                        logging_dialog_proc, 0);
    HWND b = CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), nullptr,
                                        logging_dialog_proc, 0);
    bool a_inside = true, b_inside = true;
    d.then([&] {
        a_inside = IsWindowEnabled(a);
        b_inside = IsWindowEnabled(b);
        d.key(VK_RETURN);
    });
    EXPECT_EQ(MessageBoxA(nullptr, "Wait.", "Task", MB_OK | MB_TASKMODAL), IDOK);
    EXPECT_FALSE(a_inside);
    EXPECT_FALSE(b_inside);
    EXPECT_TRUE(IsWindowEnabled(a));
    EXPECT_TRUE(IsWindowEnabled(b));
}

TEST(MessageBoxes, SystemModalIsApplicationModalAndOnTop)
{
    struct Case {
        const char* what;
        UINT type;
        bool topmost;
    };
    const Case cases[] = {
        {"application modal", MB_OK | MB_APPLMODAL, false},
        {"system modal", MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL, true},
        {"topmost", MB_OK | MB_TOPMOST, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        DialogLog log;
        LogScope scope(log);
        auto bytes = dialog_template().bytes();
        HWND owner = CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), nullptr,
                                                logging_dialog_proc, 0);
        ASSERT_TRUE(owner);
        Seen seen;
        LONG ex_style = 0;
        d.then([&] {
            seen = look_at_box(owner);
            ex_style = GetWindowLongA(seen.box, GWL_EXSTYLE);
            d.key(VK_RETURN);
        });
        EXPECT_EQ(MessageBoxA(owner, "Out of memory.", "Quorvel", c.type), IDOK);
        EXPECT_EQ(seen.text, "Out of memory.");
        EXPECT_EQ((ex_style & WS_EX_TOPMOST) != 0, c.topmost);
        EXPECT_FALSE(seen.owner_enabled);
        EXPECT_TRUE(IsWindowEnabled(owner));
    }
}
