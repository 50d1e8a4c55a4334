// The Button control: clicks by mouse and keyboard, check boxes, states and notifications.
#include <gtest/gtest.h>

#include <algorithm>

#include "dialog_fixture.h"

using namespace qtest;

namespace {

struct ButtonDialog {
    DialogLog log;
    LogScope scope{log};
    HWND dlg = nullptr;

    explicit ButtonDialog(DWORD style = BS_PUSHBUTTON)
    {
        auto w = dialog_template();
        w.item(kButton, {}, "Button", 10, kChild | WS_TABSTOP | style, 5, 5, 60, 14);
        w.item(kButton, {}, "Other", 11, kChild | WS_TABSTOP, 5, 30, 60, 14);
        dlg = CreateDialogIndirectParamA(nullptr, w.get(), nullptr, logging_dialog_proc, 0);
    }
    HWND button() const { return GetDlgItem(dlg, 10); }
    int clicks() const
    {
        return static_cast<int>(std::count(log.commands.begin(), log.commands.end(), std::pair{10, BN_CLICKED}));
    }
};

}  // namespace

TEST(Button, AClickNotifiesTheParentWithIdAndHandle)
{
    Driver d;
    ButtonDialog b;
    ASSERT_TRUE(b.dlg);
    d.run_until_idle();
    d.click(b.button(), 10, 5);
    d.run_until_idle();
    ASSERT_EQ(b.clicks(), 1);
    auto at = std::find(b.log.commands.begin(), b.log.commands.end(), std::pair{10, BN_CLICKED});
    EXPECT_EQ(b.log.senders[static_cast<std::size_t>(at - b.log.commands.begin())], b.button());
    EXPECT_EQ(GetFocus(), b.button());
}

TEST(Button, ShowsPressedWhileHeldAndClicksOnlyWhenReleasedOverItself)
{
    Driver d;
    ButtonDialog b;
    d.run_until_idle();
    RECT rc{};
    GetClientRect(b.button(), &rc);
    d.mouse_down(b.button(), 5, 5);
    d.run_until_idle();
    EXPECT_TRUE(SendMessageA(b.button(), BM_GETSTATE, 0, 0) & BST_PUSHED);
    d.mouse_move(b.button(), rc.right + 20, 5);
    d.run_until_idle();
    EXPECT_FALSE(SendMessageA(b.button(), BM_GETSTATE, 0, 0) & BST_PUSHED);
    d.mouse_up(b.button(), rc.right + 20, 5);
    d.run_until_idle();
    EXPECT_EQ(b.clicks(), 0);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST(Button, AutomaticCheckBoxTogglesBeforeNotifyingOnClickAndSpace)
{
    Driver d;
    ButtonDialog b(BS_AUTOCHECKBOX);
    std::vector<UINT> seen_in_handler;
    b.log.on_command = [&](HWND dlg, int id, int code) {
        if (id == 10 && code == BN_CLICKED)
            seen_in_handler.push_back(IsDlgButtonChecked(dlg, 10));
    };
    d.run_until_idle();
    d.click(b.button(), 3, 3);
    d.run_until_idle();
    EXPECT_TRUE(Driver::is_checked(b.button()));
    SetFocus(b.button());
    d.key(VK_SPACE);
    d.run_until_idle();
    EXPECT_FALSE(Driver::is_checked(b.button()));
    d.key(VK_SPACE);
    d.run_until_idle();
    EXPECT_EQ(seen_in_handler, (std::vector<UINT>{BST_CHECKED, BST_UNCHECKED, BST_CHECKED}));
}

TEST(Button, CheckAndStateMessagesByStyle)
{
    struct Case {
        DWORD style;
        WPARAM set;
        LRESULT got;
    };
    const Case cases[] = {
        {BS_CHECKBOX, BST_CHECKED, BST_CHECKED},
        {BS_AUTOCHECKBOX, BST_CHECKED, BST_CHECKED},
        {BS_AUTOCHECKBOX, BST_INDETERMINATE, BST_CHECKED},  // two states only
        {BS_AUTO3STATE, BST_INDETERMINATE, BST_INDETERMINATE},
        {BS_PUSHBUTTON, BST_CHECKED, BST_UNCHECKED},  // a push button has no check
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Driver d;
        ButtonDialog b(c.style);
        SendMessageA(b.button(), BM_SETCHECK, c.set, 0);
        EXPECT_EQ(SendMessageA(b.button(), BM_GETCHECK, 0, 0), c.got);
        SendMessageA(b.button(), BM_SETSTATE, TRUE, 0);
        EXPECT_EQ(SendMessageA(b.button(), BM_GETSTATE, 0, 0) & ~BST_FOCUS, c.got | BST_PUSHED);
        SendMessageA(b.button(), BM_SETSTATE, FALSE, 0);
        EXPECT_EQ(SendMessageA(b.button(), BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
    }
}

TEST(Button, PlainCheckBoxLeavesItsCheckToTheParent)
{
    Driver d;
    ButtonDialog b(BS_CHECKBOX);
    d.run_until_idle();
    SendMessageA(b.button(), BM_CLICK, 0, 0);
    EXPECT_EQ(b.clicks(), 1);
    EXPECT_FALSE(Driver::is_checked(b.button()));
    CheckDlgButton(b.dlg, 10, BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(b.dlg, 10), UINT{BST_CHECKED});
}

TEST(Button, DefaultStyleAndDialogCodes)
{
    Driver d;
    ButtonDialog b;
    EXPECT_EQ(SendMessageA(b.button(), WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
    SendMessageA(b.button(), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    EXPECT_EQ(SendMessageA(b.button(), WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
    EXPECT_EQ(GetWindowLongA(b.button(), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);

    ButtonDialog group(BS_GROUPBOX);
    EXPECT_EQ(SendMessageA(group.button(), WM_GETDLGCODE, 0, 0), DLGC_STATIC);
    EXPECT_EQ(SendMessageA(group.button(), WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    SendMessageA(group.button(), BM_CLICK, 0, 0);
    EXPECT_EQ(group.clicks(), 0);
}

TEST(Button, SurvivesBeingDestroyedByItsOwnClickHandler)
{
    Driver d;
    ButtonDialog b;
    b.log.on_command = [](HWND dlg, int id, int code) {
        if (id == 10 && code == BN_CLICKED)
            DestroyWindow(GetDlgItem(dlg, 10));
    };
    d.run_until_idle();
    HWND button = b.button();
    d.click(button, 5, 5);
    d.run_until_idle();
    EXPECT_FALSE(IsWindow(button));
    EXPECT_TRUE(IsWindow(b.dlg));
    EXPECT_EQ(b.clicks(), 1);
}

TEST(Button, TheDefaultOutlineGoesToTheFocusedPushButton)
{
    Driver d;
    DialogLog log;
    LogScope scope(log);
    auto w = dialog_template();
    w.item(kEdit, {}, "", 12, kChild | WS_TABSTOP | WS_BORDER, 5, 5, 60, 12);
    w.item(kButton, {}, "Default", 10, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 5, 25, 60, 14);
    w.item(kButton, {}, "Other", 11, kChild | WS_TABSTOP | BS_PUSHBUTTON, 70, 25, 60, 14);
    HWND dlg = CreateDialogIndirectParamA(nullptr, w.get(), nullptr, logging_dialog_proc, 0);
    HWND def = GetDlgItem(dlg, 10), other = GetDlgItem(dlg, 11);
    RECT rc{};
    GetClientRect(def, &rc);
    auto outlined = [&](HWND b) { return d.pixel(b, 0, rc.bottom / 2) == RGB(0, 0, 0); };
    d.run_until_idle();
    EXPECT_TRUE(outlined(def));
    EXPECT_FALSE(outlined(other));
    SetFocus(other);
    d.run_until_idle();
    EXPECT_FALSE(outlined(def));
    EXPECT_TRUE(outlined(other));
    SetFocus(GetDlgItem(dlg, 12));
    d.run_until_idle();
    EXPECT_TRUE(outlined(def));
    EXPECT_FALSE(outlined(other));
}

TEST(Button, AnAutomaticRadioButtonClearsEveryOtherOfItsGroupOnly)
{
    // 1 visible, 2 hidden, 3 disabled: one group; 4 opens the next group.
    struct Case {
        const char* what;
        int clicked;
        std::vector<int> checked_after;  // of 1, 2, 3, 4
    };
    const Case cases[] = {
        {"a visible one clears the hidden and the disabled", 1, {1, 0, 0, 1}},
        {"a hidden one clicked by message clears the others", 2, {0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        DialogLog log;
        LogScope scope(log);
        auto w = dialog_template();
        w.item(kButton, {}, "One", 1, kChild | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 5, 5, 60, 10);
        w.item(kButton, {}, "Two", 2, WS_CHILD | BS_AUTORADIOBUTTON, 5, 20, 60, 10);
        w.item(kButton, {}, "Three", 3, kChild | WS_DISABLED | BS_AUTORADIOBUTTON, 5, 35, 60, 10);
        w.item(kButton, {}, "Four", 4, kChild | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 5, 50, 60, 10);
        HWND dlg = CreateDialogIndirectParamA(nullptr, w.get(), nullptr, logging_dialog_proc, 0);
        ASSERT_TRUE(dlg);
        for (int id : {1, 2, 3, 4})
            CheckDlgButton(dlg, id, BST_CHECKED);
        SendDlgItemMessageA(dlg, c.clicked, BM_CLICK, 0, 0);
        std::vector<int> checked;
        for (int id : {1, 2, 3, 4})
            checked.push_back(static_cast<int>(IsDlgButtonChecked(dlg, id)));
        EXPECT_EQ(checked, c.checked_after);
        EXPECT_EQ(std::count(log.commands.begin(), log.commands.end(), std::pair{c.clicked, int{BN_CLICKED}}), 1);
    }
}
