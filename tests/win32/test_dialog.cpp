// The dialog manager: creation from templates, placement, the keyboard interface, closing and
// the modal loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>

#include "dialog_fixture.h"
#include "win32/platform.h"

using namespace qtest;

namespace {

// Tab order fixture: 1 push, 2 check box, a label, 3 edit, 4 disabled, 5 hidden, 6 without
// WS_TABSTOP, 7 a group box that asks for a tab stop anyway, 8 edit.
std::vector<BYTE> tab_template()
{
    auto w = dialog_template();
    w.item(kButton, {}, "One", 1, kChild | WS_TABSTOP | BS_PUSHBUTTON, 5, 5, 40, 14);
    w.item(kButton, {}, "Two", 2, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 50, 5, 40, 10);
    w.item(kStatic, {}, "Label", 0xFFFFFFFF, kChild | WS_GROUP, 5, 25, 30, 8);
    w.item(kEdit, {}, "three", 3, kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 40, 25, 60, 12);
    w.item(kButton, {}, "Four", 4, kChild | WS_TABSTOP | WS_DISABLED, 5, 45, 40, 14);
    w.item(kButton, {}, "Five", 5, WS_CHILD | WS_TABSTOP, 50, 45, 40, 14);
    w.item(kButton, {}, "Six", 6, kChild, 95, 45, 40, 14);
    w.item(kButton, {}, "Group", 7, kChild | WS_TABSTOP | BS_GROUPBOX, 5, 60, 150, 35);
    w.item(kEdit, {}, "eight", 8, kChild | WS_TABSTOP | WS_BORDER, 10, 72, 60, 12);
    return w.bytes();
}

HWND modeless(const std::vector<BYTE>& bytes, HWND owner = nullptr)
{
    return CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), owner,
                                      logging_dialog_proc, 0);
}

// A fresh headless display and the logging dialog procedure for every test; a table of cases
// that needs a fresh scene per case calls restart().
class Dialog : public ::testing::Test {
protected:
    void restart()
    {
        d.restart();
        log = DialogLog{};
    }
    // A modeless dialog from the template, with the loops run until idle.
    HWND open(const std::vector<BYTE>& bytes, HWND owner = nullptr)
    {
        HWND dlg = modeless(bytes, owner);
        d.run_until_idle();
        return dlg;
    }

    Driver d;
    DialogLog log;
    LogScope scope{log};
};

std::vector<int> tab_walk(Driver& d, unsigned modifiers, int presses)
{
    std::vector<int> seen{focused_id()};
    for (int i = 0; i < presses; ++i) {
        d.key(VK_TAB, modifiers);
        d.run_until_idle();
        seen.push_back(focused_id());
    }
    return seen;
}

}  // namespace

TEST_F(Dialog, TabVisitsUsableTabStopsInTemplateOrderAndWraps)
{
    auto bytes = tab_template();
    HWND dlg = modeless(bytes);
    ASSERT_TRUE(dlg);
    d.run_until_idle();
    EXPECT_EQ(tab_walk(d, 0, 5), (std::vector<int>{1, 2, 3, 8, 1, 2}));
    EXPECT_EQ(tab_walk(d, display::ModShift, 4), (std::vector<int>{2, 1, 8, 3, 2}));
}

TEST_F(Dialog, TabbingIntoAnEditSelectsAllOfItsText)
{
    HWND dlg = open(tab_template());
    HWND edit = GetDlgItem(dlg, 3);
    SendMessageA(edit, EM_SETSEL, 1, 2);
    d.key(VK_TAB);
    d.key(VK_TAB);
    d.run_until_idle();
    ASSERT_EQ(GetFocus(), edit);
    DWORD from = 99, to = 99;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 5u);
}

TEST_F(Dialog, InitialFocusIsTheFirstUsableTabStop)
{
    auto w = dialog_template();
    w.item(kButton, {}, "Disabled", 10, kChild | WS_TABSTOP | WS_DISABLED, 5, 5, 40, 14);
    w.item(kStatic, {}, "Label", 11, kChild, 5, 25, 30, 8);
    w.item(kEdit, {}, "text", 12, kChild | WS_TABSTOP, 40, 25, 60, 12);
    HWND dlg = open(w.bytes());
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 12));
    EXPECT_EQ(Driver::active(), dlg);
}

TEST_F(Dialog, ClickingAGroupBoxNeverFocusesIt)
{
    HWND dlg = open(tab_template());
    HWND group = GetDlgItem(dlg, 7);
    d.click(group, 3, 20);
    d.run_until_idle();
    EXPECT_NE(GetFocus(), group);
    EXPECT_EQ(SendMessageA(group, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
}

TEST_F(Dialog, EnterAndEscapeActByWhereTheFocusIs)
{
    struct Case {
        const char* what;
        int focus;
        int vk;
        DWORD def_style;  // style of button 20
        std::pair<int, int> command;
        bool ends;
    };
    const Case cases[] = {
        {"Enter in an edit field sends IDOK", 12, VK_RETURN, BS_PUSHBUTTON, {IDOK, BN_CLICKED}, true},
        {"Enter on a check box sends IDOK", 11, VK_RETURN, BS_PUSHBUTTON, {IDOK, BN_CLICKED}, true},
        {"Enter on a push button clicks it", 10, VK_RETURN, BS_PUSHBUTTON, {10, BN_CLICKED}, false},
        {"Enter in an edit presses the default button", 12, VK_RETURN, BS_DEFPUSHBUTTON, {20, BN_CLICKED}, false},
        {"Escape in an edit sends IDCANCEL", 12, VK_ESCAPE, BS_PUSHBUTTON, {IDCANCEL, BN_CLICKED}, true},
        {"Escape on a push button sends IDCANCEL", 10, VK_ESCAPE, BS_PUSHBUTTON, {IDCANCEL, BN_CLICKED}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        auto w = dialog_template();
        w.item(kButton, {}, "Ten", 10, kChild | WS_TABSTOP, 5, 5, 40, 14);
        w.item(kButton, {}, "Eleven", 11, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 50, 5, 40, 10);
        w.item(kEdit, {}, "", 12, kChild | WS_TABSTOP | WS_BORDER, 5, 25, 60, 12);
        w.item(kButton, {}, "Twenty", 20, kChild | WS_TABSTOP | c.def_style, 5, 45, 40, 14);
        auto bytes = w.bytes();
        // A click other than IDOK and IDCANCEL ends the dialog with 99, so every case ends.
        log.on_command = [](HWND dlg, int id, int code) {
            if (code == BN_CLICKED && id != IDOK && id != IDCANCEL)
                EndDialog(dlg, 99);
        };
        d.then([&] {
            SetFocus(GetDlgItem(log.dialog, c.focus));
            log.commands.clear();
            d.key(c.vk);
        });
        INT_PTR result = DialogBoxIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), nullptr,
                                                 logging_dialog_proc, 0);
        // Exactly one click: Enter on a push button must not also send IDOK.
        std::vector<std::pair<int, int>> clicks;
        std::copy_if(log.commands.begin(), log.commands.end(), std::back_inserter(clicks),
                     [](const std::pair<int, int>& p) { return p.second == BN_CLICKED; });
        EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{c.command})) << "result " << result;
        EXPECT_EQ(result, c.ends ? c.command.first : 99);
    }
}

TEST_F(Dialog, DefaultIdFollowsTheTemplateAndDmSetDefId)
{
    auto w = dialog_template();
    w.item(kButton, {}, "A", 5, kChild | WS_TABSTOP | BS_PUSHBUTTON, 5, 5, 40, 14);
    w.item(kButton, {}, "B", 6, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 50, 5, 40, 14);
    HWND dlg = modeless(w.bytes());
    ASSERT_TRUE(dlg);
    EXPECT_EQ(SendMessageA(dlg, DM_GETDEFID, 0, 0), MAKELONG(6, DC_HASDEFID));
    SendMessageA(dlg, DM_SETDEFID, 5, 0);
    EXPECT_EQ(SendMessageA(dlg, DM_GETDEFID, 0, 0), MAKELONG(5, DC_HASDEFID));
    EXPECT_EQ(SendDlgItemMessageA(dlg, 5, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
    EXPECT_EQ(SendDlgItemMessageA(dlg, 6, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);

    auto plain = dialog_template();
    plain.item(kEdit, {}, "", 3, kChild | WS_TABSTOP, 5, 5, 40, 12);
    HWND other = modeless(plain.bytes());
    EXPECT_EQ(SendMessageA(other, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
}

TEST_F(Dialog, TheCloseBoxSendsIdCancelWithTheCancelButton)
{
    for (bool with_button : {true, false}) {
        restart();
        auto w = dialog_template();
        if (with_button)
            w.item(kButton, {}, "Cancel", IDCANCEL, kChild | WS_TABSTOP, 5, 5, 40, 14);
        auto bytes = w.bytes();
        HWND button = nullptr;
        d.then([&] {
            button = GetDlgItem(log.dialog, IDCANCEL);
            d.close(log.dialog);
        });
        INT_PTR result = DialogBoxIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), nullptr,
                                                 logging_dialog_proc, 0);
        EXPECT_EQ(result, IDCANCEL);
        ASSERT_EQ(log.commands, (std::vector<std::pair<int, int>>{{IDCANCEL, BN_CLICKED}})) << with_button;
        EXPECT_EQ(log.senders.back(), button) << with_button;
        EXPECT_EQ(button != nullptr, with_button);
    }
}

TEST_F(Dialog, AnUnplacedDialogWithoutOwnerIsCentredInTheWorkArea)
{
    d.display().set_screen(display::Rect{0, 0, 1920, 1080}, display::Rect{100, 50, 1600, 900});
    auto bytes = dialog_template(248, 118).bytes();
    HWND dlg = modeless(bytes);
    ASSERT_TRUE(dlg);
    RECT size{0, 0, 248, 118};
    MapDialogRect(dlg, &size);
    RECT r{};
    GetWindowRect(dlg, &r);
    EXPECT_EQ(r.right - r.left, size.right);
    EXPECT_EQ(r.bottom - r.top, size.bottom);
    EXPECT_EQ(r.left, 100 + (1600 - size.right) / 2);
    EXPECT_EQ(r.top, 50 + (900 - size.bottom) / 2);
}

// Pixels, not dialog units: a rounding fault in the base units would pass any expectation
// that MapDialogRect computes. 6 by 13 base units at 96 DPI are the platform's figure for
// "MS Shell Dlg" 8; at 192 DPI the fonts here give 12 by 24.
TEST_F(Dialog, AProgramSizedTemplateHasItsSizeInPixelsAtEachDpi)
{
    struct Case {
        int dpi;
        int width;
        int height;
        int ok_right;
        int ok_bottom;
    } cases[] = {
        {96, 372, 192, 362, 181},
        {192, 744, 354, 723, 333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        restart();
        d.display().set_dpi(c.dpi);
        HWND dlg = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(102), nullptr, logging_dialog_proc, 0);
        ASSERT_TRUE(dlg);
        RECT client{}, ok{};
        GetClientRect(dlg, &client);
        EXPECT_EQ(client.right, c.width);
        EXPECT_EQ(client.bottom, c.height);
        GetWindowRect(GetDlgItem(dlg, IDOK), &ok);
        MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&ok), 2);
        EXPECT_EQ(ok.right, c.ok_right);
        EXPECT_EQ(ok.bottom, c.ok_bottom);
    }
}

TEST_F(Dialog, PlacedDialogsUseTheirTemplatePositionOrAreCentredWhereTheirStyleSays)
{
    auto owner_bytes = dialog_template(300, 200, 20, 10, DS_ABSALIGN).bytes();
    HWND owner = modeless(owner_bytes);
    ASSERT_TRUE(owner);
    RECT abs{20, 10, 0, 0};
    MapDialogRect(owner, &abs);
    RECT owner_rect{};
    GetWindowRect(owner, &owner_rect);
    EXPECT_EQ(owner_rect.left, abs.left);
    EXPECT_EQ(owner_rect.top, abs.top);

    // DS_CENTER centres in the work area of the owner's screen, not on the owner; DS_CENTERMOUSE
    // centres on the mouse cursor. Both to the pixel, as far as odd sizes allow.
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    auto centred_bytes = dialog_template(100, 50, 0, 0, DS_CENTER).bytes();
    HWND centred = modeless(centred_bytes, owner);
    RECT r{};
    GetWindowRect(centred, &r);
    EXPECT_NEAR(r.left + r.right, work.left + work.right, 1);
    EXPECT_NEAR(r.top + r.bottom, work.top + work.bottom, 1);

    d.mouse_move(owner, 150, 120);
    win32::pump_display_events();
    auto mouse_bytes = dialog_template(100, 50, 0, 0, DS_CENTERMOUSE).bytes();
    HWND on_mouse = modeless(mouse_bytes, owner);
    GetWindowRect(on_mouse, &r);
    EXPECT_NEAR(r.left + r.right, 2 * (owner_rect.left + 150), 1);
    EXPECT_NEAR(r.top + r.bottom, 2 * (owner_rect.top + 120), 1);

    auto relative_bytes = dialog_template(100, 50, 8, 16).bytes();
    HWND relative = modeless(relative_bytes, owner);
    RECT offset{8, 16, 0, 0};
    MapDialogRect(relative, &offset);
    GetWindowRect(relative, &r);
    EXPECT_EQ(r.left, owner_rect.left + offset.left);
    EXPECT_EQ(r.top, owner_rect.top + offset.top);
}

TEST_F(Dialog, BaseUnitsComeFromTheTemplateFont)
{
    auto small = dialog_template();
    auto big = win32::dlg::TemplateWriter(WS_POPUP | DS_SETFONT, 0, 0, 0, 100, 100, "Big");
    big.font(16, "MS Shell Dlg");
    HWND a = modeless(small.bytes());
    HWND b = modeless(big.bytes());
    RECT ra{0, 0, 4, 8}, rb{0, 0, 4, 8};
    ASSERT_TRUE(MapDialogRect(a, &ra));
    ASSERT_TRUE(MapDialogRect(b, &rb));
    EXPECT_GT(ra.right, 0);
    EXPECT_GT(ra.bottom, 0);
    EXPECT_GT(rb.bottom, ra.bottom);
    EXPECT_GT(rb.right, ra.right);
    EXPECT_FALSE(MapDialogRect(nullptr, &ra));
    LONG units = GetDialogBaseUnits();
    EXPECT_GT(LOWORD(units), 0);
    EXPECT_GT(HIWORD(units), 0);
}

TEST_F(Dialog, ResourceTemplatesRunAndMissingOrCutOnesFailCleanly)
{
    HINSTANCE self = GetModuleHandleA(nullptr);
    d.then([&] { d.key(VK_ESCAPE); });
    EXPECT_EQ(DialogBoxParamA(self, MAKEINTRESOURCE(100), nullptr, logging_dialog_proc, 0), IDCANCEL);
    EXPECT_EQ(Driver::text_of(GetDlgItem(log.dialog, 1000)), "");  // destroyed with its dialog

    HWND whole = CreateDialogParamA(self, MAKEINTRESOURCE(200), nullptr, logging_dialog_proc, 0);
    ASSERT_TRUE(whole);
    EXPECT_EQ(Driver::text_of(GetDlgItem(whole, 1)), "O");

    EXPECT_EQ(DialogBoxParamA(self, MAKEINTRESOURCE(4711), nullptr, logging_dialog_proc, 0), -1);
    EXPECT_EQ(CreateDialogParamA(self, MAKEINTRESOURCE(4711), nullptr, logging_dialog_proc, 0), nullptr);
    for (int cut = 201; cut <= 205; ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(DialogBoxParamA(self, MAKEINTRESOURCE(cut), nullptr, logging_dialog_proc, 0), -1);
        EXPECT_EQ(CreateDialogParamA(self, MAKEINTRESOURCE(cut), nullptr, logging_dialog_proc, 0), nullptr);
    }
}

TEST_F(Dialog, IndirectTemplatesThatCannotBeBuiltFail)
{
    std::vector<BYTE> bad_version = dialog_template().bytes();
    bad_version[0] = 2;
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bad_version.data()), nullptr,
                                      logging_dialog_proc, 0),
              -1);
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, nullptr, nullptr, logging_dialog_proc, 0), -1);
    // A control of a class that does not exist makes the whole dialog fail.
    auto w = dialog_template();
    w.item(0, "NoSuchClass", "", 1, kChild, 0, 0, 10, 10);
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, w.get(), nullptr, logging_dialog_proc, 0), -1);
    EXPECT_EQ(CreateDialogIndirectParamA(nullptr, w.get(), nullptr, logging_dialog_proc, 0), nullptr);
}

TEST_F(Dialog, TheModalLoopDisablesTheOwnerAndPassesWmQuitOn)
{
    auto owner_bytes = dialog_template().bytes();
    HWND owner = modeless(owner_bytes);
    ASSERT_TRUE(owner);
    auto bytes = dialog_template(100, 50).bytes();
    bool owner_enabled_inside = true;
    d.then([&] {
        owner_enabled_inside = IsWindowEnabled(owner);
        PostQuitMessage(17);
    });
    DialogBoxIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), owner, logging_dialog_proc, 0);
    EXPECT_FALSE(owner_enabled_inside);
    EXPECT_TRUE(IsWindowEnabled(owner));
    d.run_until_idle();
    EXPECT_EQ(d.quit_code(), 17);
}

TEST_F(Dialog, DestroyingTheDialogFromItsHandlerEndsTheLoop)
{
    auto w = dialog_template();
    w.item(kButton, {}, "Destroy", 10, kChild | WS_TABSTOP, 5, 5, 40, 14);
    auto bytes = w.bytes();
    log.on_command = [](HWND dlg, int id, int) {
        if (id == 10)
            DestroyWindow(dlg);
    };
    d.then([&] { d.key(VK_SPACE); });
    SetLastError(ERROR_SUCCESS);
    INT_PTR result = DialogBoxIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), nullptr,
                                             logging_dialog_proc, 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(IsWindow(log.dialog));
}

TEST_F(Dialog, DialogBoxFailuresAnswerZeroForABadOwnerElseMinusOneAndLeaveTheirReason)
{
    HINSTANCE self = GetModuleHandleA(nullptr);
    HWND gone = modeless(dialog_template().bytes());
    ASSERT_TRUE(gone);
    DestroyWindow(gone);
    auto good = dialog_template().bytes();
    auto unknown_class = dialog_template();
    unknown_class.item(0, "NoSuchClass", "", 1, kChild, 0, 0, 10, 10);
    auto unknown = unknown_class.bytes();
    auto indirect = [](const std::vector<BYTE>& b) { return reinterpret_cast<LPCDLGTEMPLATE>(b.data()); };
    struct Case {
        const char* what;
        std::function<INT_PTR()> call;
        INT_PTR result;
        DWORD error;
    };
    const Case cases[] = {
        {"an owner that is no window, by name",
         [&] { return DialogBoxParamA(self, MAKEINTRESOURCE(100), gone, logging_dialog_proc, 0); }, 0,
         ERROR_INVALID_WINDOW_HANDLE},
        {"an owner that is no window, indirect",
         [&] { return DialogBoxIndirectParamA(nullptr, indirect(good), gone, logging_dialog_proc, 0); }, 0,
         ERROR_INVALID_WINDOW_HANDLE},
        {"no such template",
         [&] { return DialogBoxParamA(self, MAKEINTRESOURCE(4711), nullptr, logging_dialog_proc, 0); }, -1,
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"a template cut short",
         [&] { return DialogBoxParamA(self, MAKEINTRESOURCE(203), nullptr, logging_dialog_proc, 0); }, -1,
         ERROR_INVALID_DATA},
        {"no template at all",
         [&] { return DialogBoxIndirectParamA(nullptr, nullptr, nullptr, logging_dialog_proc, 0); }, -1,
         ERROR_INVALID_PARAMETER},
        {"a control of no class",
         [&] { return DialogBoxIndirectParamA(nullptr, indirect(unknown), nullptr, logging_dialog_proc, 0); }, -1,
         ERROR_CANNOT_FIND_WND_CLASS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(Dialog, FocusIsRememberedAcrossDeactivation)
{
    auto bytes = tab_template();
    HWND dlg = modeless(bytes);
    auto other_bytes = dialog_template(50, 30, 250, 0, DS_ABSALIGN).bytes();
    d.run_until_idle();
    HWND edit = GetDlgItem(dlg, 8);
    SetFocus(edit);
    HWND other = open(other_bytes);
    ASSERT_EQ(Driver::active(), other);
    EXPECT_NE(GetFocus(), edit);
    SetActiveWindow(dlg);
    d.run_until_idle();
    EXPECT_EQ(GetFocus(), edit);
}

TEST_F(Dialog, AFirstFocusedEditHasItsTextSelected)
{
    auto w = dialog_template();
    w.item(kEdit, {}, "preset", 12, kChild | WS_TABSTOP | WS_BORDER, 5, 5, 60, 12);
    HWND dlg = open(w.bytes());
    ASSERT_EQ(GetFocus(), GetDlgItem(dlg, 12));
    DWORD from = 9, to = 9;
    SendDlgItemMessageA(dlg, 12, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 6u);
}

TEST_F(Dialog, TheBackgroundIsTheButtonFace)
{
    HWND dlg = open(dialog_template(100, 50).bytes());
    RECT rc{};
    GetClientRect(dlg, &rc);
    EXPECT_EQ(d.pixel(dlg, rc.right / 2, rc.bottom / 2), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(d.pixel(dlg, 0, 0), GetSysColor(COLOR_BTNFACE));
}

TEST_F(Dialog, StaticsNeverTakeFocusAndPassClicksThrough)
{
    auto w = dialog_template();
    w.item(kButton, {}, "Button", 10, kChild | WS_TABSTOP, 5, 5, 40, 14);
    w.item(kStatic, {}, "Label", 11, kChild | WS_TABSTOP | SS_LEFT, 5, 25, 60, 10);
    w.item(kStatic, {}, "Notify", 12, kChild | SS_NOTIFY, 5, 40, 60, 10);
    HWND dlg = open(w.bytes());
    HWND label = GetDlgItem(dlg, 11);
    EXPECT_EQ(SendMessageA(label, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    EXPECT_EQ(SendMessageA(label, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
    EXPECT_EQ(SendDlgItemMessageA(dlg, 12, WM_NCHITTEST, 0, 0), HTCLIENT);
    EXPECT_EQ(tab_walk(d, 0, 2), (std::vector<int>{10, 10, 10}));
    d.click(label, 3, 3);
    d.run_until_idle();
    EXPECT_NE(GetFocus(), label);
    SetWindowTextA(label, "Changed");
    EXPECT_EQ(Driver::text_of(label), "Changed");
}

namespace {

struct InitSeen {
    std::vector<UINT> messages;
    bool controls_exist = false;
    bool fonts_match = false;
    bool visible = true;
    WPARAM focus_candidate = 0;
    LPARAM param = 0;
    HWND first = nullptr;
    BOOL answer = TRUE;
    int focus_instead = 0;
};
InitSeen* g_init = nullptr;

INT_PTR CALLBACK init_proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!g_init)
        return FALSE;
    if (msg == WM_SETFONT || msg == WM_INITDIALOG)
        g_init->messages.push_back(msg);
    if (msg != WM_INITDIALOG)
        return FALSE;
    HWND a = GetDlgItem(dlg, 20), b = GetDlgItem(dlg, 21);
    auto font = SendMessageA(dlg, WM_GETFONT, 0, 0);
    g_init->controls_exist = a && b;
    g_init->fonts_match =
        font && SendMessageA(a, WM_GETFONT, 0, 0) == font && SendMessageA(b, WM_GETFONT, 0, 0) == font;
    g_init->visible = IsWindowVisible(dlg);
    g_init->focus_candidate = wParam;
    g_init->param = lParam;
    g_init->first = b;
    if (g_init->focus_instead)
        SetFocus(GetDlgItem(dlg, g_init->focus_instead));
    return g_init->answer;
}

}  // namespace

TEST_F(Dialog, CreationSendsTheFontThenInitDialogWithEverythingInPlace)
{
    for (BOOL answer : {TRUE, FALSE}) {
        SCOPED_TRACE(answer);
        restart();
        InitSeen seen;
        seen.answer = answer;
        seen.focus_instead = answer ? 0 : 20;
        g_init = &seen;
        auto w = dialog_template();
        w.item(kStatic, {}, "Label", 20, kChild, 5, 5, 40, 8);
        w.item(kEdit, {}, "", 21, kChild | WS_TABSTOP, 5, 20, 40, 12);
        auto bytes = w.bytes();
        HWND dlg = CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), nullptr,
                                              init_proc, 1234);
        d.run_until_idle();
        g_init = nullptr;
        ASSERT_TRUE(dlg);
        EXPECT_EQ(seen.messages, (std::vector<UINT>{WM_SETFONT, WM_INITDIALOG}));
        EXPECT_TRUE(seen.controls_exist);
        EXPECT_TRUE(seen.fonts_match);
        EXPECT_FALSE(seen.visible);
        EXPECT_EQ(seen.focus_candidate, reinterpret_cast<WPARAM>(seen.first));
        EXPECT_EQ(seen.param, 1234);
        EXPECT_TRUE(IsWindowVisible(dlg));
        // TRUE lets the dialog manager choose; FALSE keeps what the procedure chose.
        EXPECT_EQ(focused_id(), answer ? 21 : 20);
    }
}

TEST_F(Dialog, NextDlgCtlMovesTheFocusByDirectionOrToAGivenControl)
{
    HWND dlg = open(tab_template());
    SendMessageA(dlg, WM_NEXTDLGCTL, 0, FALSE);
    EXPECT_EQ(focused_id(), 2);
    SendMessageA(dlg, WM_NEXTDLGCTL, 1, FALSE);
    EXPECT_EQ(focused_id(), 1);
    SendMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, 8)), TRUE);
    EXPECT_EQ(focused_id(), 8);
    EXPECT_EQ(GetNextDlgTabItem(dlg, GetDlgItem(dlg, 8), FALSE), GetDlgItem(dlg, 1));
    EXPECT_EQ(GetNextDlgTabItem(dlg, nullptr, TRUE), GetDlgItem(dlg, 8));
}

TEST_F(Dialog, ArrowKeysMoveWithinAGroup)
{
    auto w = dialog_template();
    w.item(kButton, {}, "A", 10, kChild | WS_TABSTOP | WS_GROUP, 5, 5, 40, 14);
    w.item(kStatic, {}, "label", 11, kChild, 50, 5, 40, 14);
    w.item(kButton, {}, "B", 12, kChild | WS_TABSTOP, 95, 5, 40, 14);
    w.item(kButton, {}, "C", 13, kChild | WS_TABSTOP | WS_GROUP, 5, 25, 40, 14);
    HWND dlg = open(w.bytes());
    std::vector<int> seen{focused_id()};
    for (int vk : {VK_RIGHT, VK_DOWN, VK_LEFT, VK_UP}) {
        d.key(vk);
        d.run_until_idle();
        seen.push_back(focused_id());
    }
    // The label is skipped and the group wraps; C, in a group of its own, is never reached.
    EXPECT_EQ(seen, (std::vector<int>{10, 12, 10, 12, 10}));
    EXPECT_EQ(GetNextDlgGroupItem(dlg, GetDlgItem(dlg, 13), FALSE), GetDlgItem(dlg, 13));
}

TEST_F(Dialog, ArrowKeysInANestedDialogMoveWithinItsOwnGroup)
{
    // The outer dialog's first group holds only labels; the keys go to a control of the inner one.
    auto outer = dialog_template(200, 100);
    outer.item(kStatic, {}, "Label", 10, kChild | WS_GROUP, 5, 5, 40, 8);
    outer.item(kStatic, {}, "More", 11, kChild, 50, 5, 40, 8);
    HWND dlg = modeless(outer.bytes());
    ASSERT_TRUE(dlg);
    win32::dlg::TemplateWriter inner(WS_CHILD | WS_VISIBLE | WS_GROUP | DS_CONTROL | DS_SETFONT, 0, 5, 20, 150, 40, "");
    inner.font(8, "MS Shell Dlg");
    inner.item(kButton, {}, "A", 20, kChild | WS_TABSTOP | WS_GROUP, 5, 5, 40, 14);
    inner.item(kButton, {}, "B", 21, kChild | WS_TABSTOP, 50, 5, 40, 14);
    HWND nested = CreateDialogIndirectParamA(nullptr, inner.get(), dlg, nullptr, 0);
    ASSERT_TRUE(nested);
    d.run_until_idle();
    SetFocus(GetDlgItem(nested, 20));
    std::vector<int> seen{focused_id()};
    for (int vk : {VK_RIGHT, VK_RIGHT, VK_LEFT}) {
        d.key(vk);
        d.run_until_idle();
        seen.push_back(focused_id());
    }
    EXPECT_EQ(seen, (std::vector<int>{20, 21, 20, 21}));
}

TEST_F(Dialog, PredefinedClassesNeedNoRegistration)
{
    InitCommonControls();
    INITCOMMONCONTROLSEX good{sizeof(INITCOMMONCONTROLSEX), 0xFF};
    INITCOMMONCONTROLSEX bad{3, 0};
    EXPECT_TRUE(InitCommonControlsEx(&good));
    EXPECT_FALSE(InitCommonControlsEx(&bad));
    EXPECT_FALSE(InitCommonControlsEx(nullptr));
    for (const char* name : {"Button", "Edit", "Static", "#32770", "BUTTON"}) {
        WNDCLASSA wc{};
        EXPECT_TRUE(GetClassInfoA(nullptr, name, &wc)) << name;
    }
    WNDCLASSA dialog{};
    ASSERT_TRUE(GetClassInfoA(nullptr, WC_DIALOG, &dialog));
    EXPECT_EQ(dialog.cbWndExtra, DLGWINDOWEXTRA);
    EXPECT_EQ(dialog.lpfnWndProc, DefDlgProcA);
}

TEST_F(Dialog, AccessKeysActOnTheirControls)
{
    struct Case {
        const char* what;
        int vk;
        unsigned mods;
        int focus_after;
        bool checked_after;
        std::pair<int, int> command;  // {0, 0}: none
    };
    const Case cases[] = {
        {"a label's key focuses the field after it", 'N', display::ModAlt, 21, false, {0, 0}},
        {"a check box's key ticks it", 'T', display::ModAlt, 22, true, {22, BN_CLICKED}},
        {"a push button's key clicks it", 'G', display::ModAlt, 10, false, {23, BN_CLICKED}},
        {"without Alt the key works where no field wants the character", 'G', 0, 10, false, {23, BN_CLICKED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        auto w = dialog_template();
        w.item(kButton, {}, "Start", 10, kChild | WS_TABSTOP, 5, 5, 40, 14);
        w.item(kStatic, {}, "&Name:", 20, kChild, 5, 25, 30, 8);
        w.item(kEdit, {}, "", 21, kChild | WS_TABSTOP | WS_BORDER, 40, 25, 60, 12);
        w.item(kButton, {}, "&Tick", 22, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 5, 45, 50, 10);
        w.item(kButton, {}, "&Go", 23, kChild | WS_TABSTOP, 60, 45, 40, 14);
        HWND dlg = open(w.bytes());
        log.commands.clear();
        d.key(c.vk, c.mods);
        d.run_until_idle();
        EXPECT_EQ(focused_id(), c.focus_after);
        EXPECT_EQ(Driver::is_checked(GetDlgItem(dlg, 22)), c.checked_after);
        auto clicks = std::count_if(log.commands.begin(), log.commands.end(),
                                    [](const std::pair<int, int>& p) { return p.second == BN_CLICKED; });
        if (c.command.first) {
            EXPECT_EQ(clicks, 1);
            EXPECT_NE(std::find(log.commands.begin(), log.commands.end(), c.command), log.commands.end());
        } else {
            EXPECT_EQ(clicks, 0);
        }
    }
}

TEST_F(Dialog, ACharacterTypedIntoAFieldIsNotAnAccessKey)
{
    auto w = dialog_template();
    w.item(kEdit, {}, "", 21, kChild | WS_TABSTOP | WS_BORDER, 40, 25, 60, 12);
    w.item(kButton, {}, "&Go", 23, kChild | WS_TABSTOP, 60, 45, 40, 14);
    HWND dlg = open(w.bytes());
    ASSERT_EQ(focused_id(), 21);
    d.type("go");
    d.run_until_idle();
    EXPECT_EQ(Driver::text_of(GetDlgItem(dlg, 21)), "go");
    EXPECT_EQ(std::count(log.commands.begin(), log.commands.end(), std::pair{23, BN_CLICKED}), 0);
}

TEST_F(Dialog, AChildTemplateMakesAChildAndItsBorderBecomesAClientEdge)
{
    struct Case {
        const char* what;
        DWORD style;
        bool child;
        DWORD style_after;  // of WS_CHILD, WS_POPUP and WS_BORDER
        bool client_edge;
    };
    const Case cases[] = {
        {"child and pop-up", WS_CHILD | WS_POPUP, true, WS_CHILD, false},
        {"child with a border", WS_CHILD | WS_BORDER, true, WS_CHILD, true},
        {"child and pop-up with a border", WS_CHILD | WS_POPUP | WS_BORDER, true, WS_CHILD, true},
        {"plain child", WS_CHILD, true, WS_CHILD, false},
        {"pop-up with a border", WS_POPUP | WS_BORDER, false, WS_POPUP | WS_BORDER, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        HWND parent = open(dialog_template(200, 100).bytes());
        ASSERT_TRUE(parent);
        win32::dlg::TemplateWriter t(c.style | WS_VISIBLE | DS_SETFONT, 0, 10, 10, 80, 40, "");
        t.font(8, "MS Shell Dlg");
        t.item(kButton, {}, "A", 20, kChild | WS_TABSTOP, 5, 5, 40, 14);
        HWND dlg = CreateDialogIndirectParamA(nullptr, t.get(), parent, nullptr, 0);
        ASSERT_TRUE(dlg);
        d.run_until_idle();
        const auto style = static_cast<DWORD>(GetWindowLongA(dlg, GWL_STYLE));
        const auto ex_style = static_cast<DWORD>(GetWindowLongA(dlg, GWL_EXSTYLE));
        EXPECT_EQ(style & (WS_CHILD | WS_POPUP | WS_BORDER), c.style_after);
        EXPECT_EQ((ex_style & WS_EX_CLIENTEDGE) != 0, c.client_edge);
        EXPECT_EQ(GetAncestor(dlg, GA_PARENT) == parent, c.child);
        EXPECT_EQ(IsChild(parent, dlg) != FALSE, c.child);
        EXPECT_EQ(Driver::surface_of(dlg) == Driver::surface_of(parent), c.child);
        if (c.child) {
            // Placed in the parent's client area at its template position.
            POINT origin{0, 0};
            MapWindowPoints(dlg, parent, &origin, 1);
            RECT unit{10, 10, 0, 0};
            MapDialogRect(dlg, &unit);
            EXPECT_EQ(origin.x, unit.left);
            EXPECT_EQ(origin.y, unit.top);
        }
    }
}
