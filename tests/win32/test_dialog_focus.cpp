// The dialog manager's keyboard interface and focus as a program sees them through the API: the
// tab and group orders, where the focus goes and when, the default-button look, IsDialogMessage
// and the modal loop's hold on the mouse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "win32/platform.h"

using namespace qtest;

namespace {

class DialogFocus : public ::testing::Test {
protected:
    void restart()
    {
        d.restart();
        log = DialogLog{};
    }
    HWND open(const std::vector<BYTE>& bytes, HWND owner = nullptr, DLGPROC proc = logging_dialog_proc)
    {
        HWND dlg = CreateDialogIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), owner, proc, 0);
        d.run_until_idle();
        return dlg;
    }
    HWND button(HWND parent, int id, DWORD style)
    {
        return CreateWindowExA(0, "Button", "B", WS_CHILD | style, 0, 0, 40, 14, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    }

    Driver d;
    DialogLog log;
    LogScope scope{log};
};

}  // namespace

// 10 tab stop and group, 11 a label that asks for a tab stop, 12 disabled, 13 hidden, 14 no tab
// stop; then a nested DS_CONTROL dialog holding 20 and 21; then 15, a group of its own.
TEST_F(DialogFocus, TabAndGroupOrdersWrapSkipUnusableControlsAndDescendIntoControlParents)
{
    auto w = dialog_template();
    w.item(kButton, {}, "Ten", 10, kChild | WS_TABSTOP | WS_GROUP, 5, 5, 40, 14);
    w.item(kStatic, {}, "Label", 11, kChild | WS_TABSTOP, 50, 5, 40, 8);
    w.item(kButton, {}, "Twelve", 12, kChild | WS_TABSTOP | WS_DISABLED, 5, 25, 40, 14);
    w.item(kButton, {}, "Thirteen", 13, WS_CHILD | WS_TABSTOP, 50, 25, 40, 14);
    w.item(kButton, {}, "Fourteen", 14, kChild, 95, 25, 40, 14);
    HWND dlg = open(w.bytes());
    ASSERT_TRUE(dlg);
    win32::dlg::TemplateWriter inner(WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT, 0, 5, 45, 150, 30, "");
    inner.font(8, "MS Shell Dlg");
    inner.item(kButton, {}, "Twenty", 20, kChild | WS_TABSTOP | WS_GROUP, 5, 5, 40, 14);
    inner.item(kButton, {}, "TwentyOne", 21, kChild | WS_TABSTOP, 50, 5, 40, 14);
    HWND nested = CreateDialogIndirectParamA(nullptr, inner.get(), dlg, nullptr, 0);
    ASSERT_TRUE(nested);
    ASSERT_TRUE(button(dlg, 15, WS_VISIBLE | WS_TABSTOP | WS_GROUP));

    auto item = [&](int id) { return id >= 20 ? GetDlgItem(nested, id) : id ? GetDlgItem(dlg, id) : nullptr; };
    auto id_of = [&](HWND h) { return h ? GetDlgCtrlID(h) : 0; };
    struct Case {
        bool group;
        int from;  // 0: null
        bool previous;
        int expected;
    };
    const Case cases[] = {
        // Tab order: 10, 11, 20, 21, 15.
        {false, 0, false, 10},
        {false, 0, true, 15},
        {false, 10, false, 11},
        {false, 11, false, 20},
        {false, 14, false, 20},
        {false, 21, false, 15},
        {false, 15, false, 10},
        {false, 10, true, 15},
        {false, 20, true, 11},
        // Groups: {10, 11, 14} (12 and 13 unusable), {20, 21}, {15}.
        {true, 0, false, 10},
        {true, 0, true, 15},
        {true, 10, false, 11},
        {true, 11, false, 14},
        {true, 14, false, 10},
        {true, 10, true, 14},
        {true, 20, false, 21},
        {true, 21, false, 20},
        {true, 20, true, 21},
        {true, 15, false, 15},
        {true, 15, true, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.group ? "group" : "tab") << " from " << c.from
                                        << (c.previous ? " backward" : " forward"));
        HWND got = c.group ? GetNextDlgGroupItem(dlg, item(c.from), c.previous)
                           : GetNextDlgTabItem(dlg, item(c.from), c.previous);
        EXPECT_EQ(id_of(got), c.expected);
    }
    // The controls of a hidden container are hidden with it.
    ShowWindow(nested, SW_HIDE);
    EXPECT_EQ(id_of(GetNextDlgTabItem(dlg, item(11), FALSE)), 15);
    EXPECT_EQ(id_of(GetNextDlgTabItem(dlg, item(15), TRUE)), 11);
}

TEST_F(DialogFocus, ALoneTabStopIsItsOwnNextAndADialogWithoutOneHasNone)
{
    auto lone = dialog_template();
    lone.item(kStatic, {}, "Label", 11, kChild, 5, 5, 40, 8);
    lone.item(kEdit, {}, "", 12, kChild | WS_TABSTOP, 5, 20, 40, 12);
    HWND dlg = open(lone.bytes());
    HWND edit = GetDlgItem(dlg, 12);
    EXPECT_EQ(GetNextDlgTabItem(dlg, edit, FALSE), edit);
    EXPECT_EQ(GetNextDlgTabItem(dlg, edit, TRUE), edit);
    EXPECT_EQ(GetNextDlgTabItem(dlg, nullptr, FALSE), edit);

    auto none = dialog_template();
    none.item(kStatic, {}, "Label", 11, kChild, 5, 5, 40, 8);
    HWND bare = open(none.bytes());
    EXPECT_EQ(GetNextDlgTabItem(bare, nullptr, FALSE), nullptr);
    EXPECT_EQ(GetNextDlgGroupItem(bare, nullptr, FALSE), GetDlgItem(bare, 11));
}

namespace {

// 11 and 12 edit fields, 13 a push button.
std::vector<BYTE> fields_template()
{
    auto w = dialog_template();
    w.item(kEdit, {}, "eleven", 11, kChild | WS_TABSTOP | WS_BORDER, 5, 5, 60, 12);
    w.item(kEdit, {}, "twelve", 12, kChild | WS_TABSTOP | WS_BORDER, 5, 20, 60, 12);
    w.item(kButton, {}, "Thirteen", 13, kChild | WS_TABSTOP, 5, 40, 40, 14);
    return w.bytes();
}

// Answers FALSE to everything, WM_INITDIALOG included, and sets no focus.
INT_PTR CALLBACK no_focus_proc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

}  // namespace

TEST_F(DialogFocus, ActivationRestoresTheControlThatHadTheFocusAndNothingElse)
{
    enum class Meanwhile { Nothing, Disable, Destroy };
    struct Case {
        const char* what;
        bool init_sets_focus;
        Meanwhile meanwhile;
        int focus_after;
    };
    const Case cases[] = {
        {"the saved field comes back with its selection", true, Meanwhile::Nothing, 12},
        {"a field disabled meanwhile gets nothing", true, Meanwhile::Disable, 0},
        {"a field destroyed meanwhile gets nothing", true, Meanwhile::Destroy, 0},
        {"a dialog that never had a focused control gets none", false, Meanwhile::Nothing, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        HWND dlg = open(fields_template(), nullptr, c.init_sets_focus ? logging_dialog_proc : no_focus_proc);
        ASSERT_TRUE(dlg);
        HWND edit = GetDlgItem(dlg, 12);
        if (c.init_sets_focus) {
            SetFocus(edit);
            SendMessageA(edit, EM_SETSEL, 1, 3);
        } else {
            EXPECT_EQ(GetFocus(), nullptr);
        }
        SendMessageA(dlg, WM_ACTIVATE, WA_INACTIVE, 0);
        SetFocus(nullptr);
        if (c.meanwhile == Meanwhile::Disable)
            EnableWindow(edit, FALSE);
        if (c.meanwhile == Meanwhile::Destroy)
            DestroyWindow(edit);
        SendMessageA(dlg, WM_ACTIVATE, WA_ACTIVE, 0);
        EXPECT_EQ(focused_id(), c.focus_after);
        if (c.focus_after) {
            EXPECT_EQ(edit_selection(edit), (std::pair<DWORD, DWORD>{1, 3}));
        }
    }
}

TEST_F(DialogFocus, FocusGivenToTheDialogGoesToTheSavedControlOrTheFirstTabStopSelectedWhole)
{
    for (bool saved_survives : {true, false}) {
        SCOPED_TRACE(saved_survives ? "saved control" : "first tab stop");
        restart();
        HWND dlg = open(fields_template());
        HWND saved = GetDlgItem(dlg, 12);
        SendMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(saved), TRUE);
        ASSERT_EQ(GetFocus(), saved);
        SendMessageA(saved, EM_SETSEL, 1, 3);
        SendDlgItemMessageA(dlg, 11, EM_SETSEL, 1, 3);
        SetFocus(GetDlgItem(dlg, 13));
        if (!saved_survives)
            DestroyWindow(saved);
        SetFocus(dlg);
        HWND expected = saved_survives ? saved : GetDlgItem(dlg, 11);
        EXPECT_EQ(GetFocus(), expected);
        EXPECT_EQ(edit_selection(expected), (std::pair<DWORD, DWORD>{0, 6}));
    }
}

TEST_F(DialogFocus, TheDefaultButtonLookMovesWithTheFocus)
{
    auto w = dialog_template();
    w.item(kEdit, {}, "", 30, kChild | WS_TABSTOP | WS_GROUP | WS_BORDER, 5, 5, 60, 12);
    w.item(kButton, {}, "One", 20, kChild | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 5, 25, 40, 14);
    w.item(kButton, {}, "Two", 21, kChild | BS_PUSHBUTTON, 50, 25, 40, 14);
    w.item(kButton, {}, "OK", IDOK, kChild | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 95, 25, 40, 14);
    HWND dlg = open(w.bytes());
    ASSERT_EQ(focused_id(), 30);
    auto looks_default = [&](int id) {
        return (GetWindowLongA(GetDlgItem(dlg, id), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    };
    enum How { NextDlgCtlNext, NextDlgCtlTo, RightArrow };
    struct Step {
        How how;
        int to;
        int focus;
        int looks_default;  // the one button that does
    };
    const Step steps[] = {
        {NextDlgCtlNext, 0, 20, 20}, {RightArrow, 0, 21, 21},      {NextDlgCtlTo, IDOK, IDOK, IDOK},
        {NextDlgCtlTo, 20, 20, 20},  {NextDlgCtlTo, 30, 30, IDOK}, {NextDlgCtlTo, 20, 20, 20},
        {RightArrow, 0, 21, 21},     {NextDlgCtlTo, 30, 30, IDOK},
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << ++n);
        if (s.how == NextDlgCtlNext)
            SendMessageA(dlg, WM_NEXTDLGCTL, 0, FALSE);
        else if (s.how == NextDlgCtlTo)
            SendMessageA(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, s.to)), TRUE);
        else
            d.key(VK_RIGHT);
        d.run_until_idle();
        EXPECT_EQ(focused_id(), s.focus);
        for (int id : {20, 21, IDOK})
            EXPECT_EQ(looks_default(id), id == s.looks_default) << id;
    }
    EXPECT_EQ(SendMessageA(dlg, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
}

namespace {

// A window of a class of its own that uses the keyboard interface for its controls.
struct Host {
    std::vector<std::pair<int, int>> commands;  // clicks only
    LRESULT def_id = 0;                         // what it answers to DM_GETDEFID
    std::vector<int> filter_codes;
    bool filter_swallows = false;
};
Host* g_host = nullptr;

LRESULT CALLBACK host_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (g_host && msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
        g_host->commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
    if (g_host && msg == DM_GETDEFID)
        return g_host->def_id;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK record_filter(int code, WPARAM, LPARAM)
{
    if (!g_host)
        return 0;
    g_host->filter_codes.push_back(code);
    return g_host->filter_swallows;
}

}  // namespace

TEST_F(DialogFocus, IsDialogMessageServesAnyWindowAfterTheMessageFilter)
{
    struct Case {
        const char* what;
        int focus;  // 0: the host itself
        int vk;
        LRESULT def_id;
        bool swallowed;
        int focus_after;
        std::vector<std::pair<int, int>> commands;
    };
    const Case cases[] = {
        {"Tab without a focused control goes to the first tab stop", 0, VK_TAB, 0, false, 1, {}},
        {"Tab goes on to the next", 1, VK_TAB, 0, false, 2, {}},
        {"Enter clicks the button that looks default", 2, VK_RETURN, 0, false, 2, {{3, BN_CLICKED}}},
        {"Enter clicks the button DM_GETDEFID names",
         2,
         VK_RETURN,
         MAKELONG(1, DC_HASDEFID),
         false,
         2,
         {{1, BN_CLICKED}}},
        {"a message the filter takes is not acted on", 1, VK_TAB, 0, true, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        WNDCLASSA wc{};
        wc.lpfnWndProc = host_proc;
        wc.lpszClassName = "KeyboardHost";
        ASSERT_TRUE(RegisterClassA(&wc));
        Host host;
        host.def_id = c.def_id;
        host.filter_swallows = c.swallowed;
        g_host = &host;
        HWND top = CreateWindowExA(0, "KeyboardHost", "host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                   nullptr, nullptr, nullptr);
        ASSERT_TRUE(top);
        button(top, 1, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON);
        HWND edit = CreateWindowExA(0, "Edit", "text", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 20, 60, 12, top,
                                    reinterpret_cast<HMENU>(2), nullptr, nullptr);
        button(top, 3, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
        d.run_until_idle();
        SetFocus(c.focus ? GetDlgItem(top, c.focus) : top);
        HHOOK hook = SetWindowsHookExA(WH_MSGFILTER, record_filter, nullptr, GetCurrentThreadId());
        MSG msg{GetFocus(), WM_KEYDOWN, static_cast<WPARAM>(c.vk), 0, 0, {}};
        EXPECT_TRUE(IsDialogMessageA(top, &msg));
        UnhookWindowsHookEx(hook);
        g_host = nullptr;
        EXPECT_EQ(host.filter_codes, std::vector<int>{MSGF_DIALOGBOX});
        EXPECT_EQ(focused_id(), c.focus_after);
        EXPECT_EQ(host.commands, c.commands);
        if (c.focus_after == 2 && c.vk == VK_TAB) {
            EXPECT_EQ(edit_selection(edit), (std::pair<DWORD, DWORD>{0, 4}));
        }
    }
}

namespace {

enum class EndOn { InitDialog, DueTimer, PostedMessage, Idle };
struct EarlyEnd {
    EndOn when = EndOn::Idle;
    bool ever_shown = false;
    bool visible_at_posted = true;
};
EarlyEnd* g_early = nullptr;
constexpr UINT kEndMessage = WM_APP + 1;

INT_PTR CALLBACK early_end_proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM)
{
    if (!g_early)
        return FALSE;
    switch (msg) {
    case WM_INITDIALOG:
        if (g_early->when == EndOn::InitDialog)
            EndDialog(dlg, 5);
        if (g_early->when == EndOn::DueTimer) {
            SetTimer(dlg, 1, 10, nullptr);
            Sleep(30);
        }
        PostMessageA(dlg, kEndMessage, 0, 0);
        return TRUE;
    case WM_SHOWWINDOW:
        if (wParam)
            g_early->ever_shown = true;
        return FALSE;
    case WM_TIMER:
        KillTimer(dlg, 1);
        EndDialog(dlg, 5);
        return TRUE;
    case kEndMessage:
        g_early->visible_at_posted = IsWindowVisible(dlg);
        if (g_early->when == EndOn::PostedMessage)
            EndDialog(dlg, 5);
        return TRUE;
    case WM_COMMAND:
        EndDialog(dlg, 5);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

TEST_F(DialogFocus, AModalDialogIsShownWhenItsLoopFirstFindsTheQueueEmpty)
{
    struct Case {
        const char* what;
        EndOn when;
        bool shown;
    };
    const Case cases[] = {
        {"ended in WM_INITDIALOG", EndOn::InitDialog, false},
        {"ended on a timer already due", EndOn::DueTimer, false},
        {"ended on a message posted before the loop", EndOn::PostedMessage, false},
        {"ended once idle", EndOn::Idle, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        EarlyEnd seen;
        seen.when = c.when;
        g_early = &seen;
        bool visible_when_idle = false;
        if (c.when == EndOn::Idle)
            d.then([&] {
                visible_when_idle = IsWindowVisible(Driver::active());
                d.key(VK_ESCAPE);
            });
        auto bytes = dialog_template().bytes();  // WS_VISIBLE in the template
        INT_PTR result = DialogBoxIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), nullptr,
                                                 early_end_proc, 0);
        g_early = nullptr;
        EXPECT_EQ(result, 5);
        EXPECT_EQ(seen.ever_shown, c.shown);
        EXPECT_EQ(visible_when_idle, c.shown);
        if (c.when != EndOn::InitDialog) {
            EXPECT_FALSE(seen.visible_at_posted);
        }
    }
}

TEST_F(DialogFocus, ModalLoopsReleaseTheMouseCaptureOnEntryAndLeaveNoneBehind)
{
    for (bool message_box : {false, true}) {
        SCOPED_TRACE(message_box ? "MessageBox" : "DialogBox");
        restart();
        HWND top = CreateWindowExA(0, "Static", "top", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                                   nullptr, nullptr);
        ASSERT_TRUE(top);
        SetCapture(top);
        ASSERT_EQ(GetCapture(), top);
        HWND inside = top;
        d.then([&] {
            inside = GetCapture();
            SetCapture(top);
            d.key(VK_ESCAPE);
        });
        auto bytes = dialog_template().bytes();
        if (message_box)
            MessageBoxA(top, "Text", "Caption", MB_OK);
        else
            DialogBoxIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), top, logging_dialog_proc,
                                    0);
        EXPECT_EQ(inside, nullptr);
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

namespace {

struct InitFocus {
    BOOL answer = TRUE;
    HWND offered = nullptr;
};
InitFocus* g_init_focus = nullptr;

INT_PTR CALLBACK init_focus_proc(HWND, UINT msg, WPARAM wParam, LPARAM)
{
    if (!g_init_focus || msg != WM_INITDIALOG)
        return FALSE;
    g_init_focus->offered = reinterpret_cast<HWND>(wParam);
    return g_init_focus->answer;
}

}  // namespace

TEST_F(DialogFocus, InitialFocusGoesToTheControlOfferedToInitDialogOnlyWhenItAnswersTrue)
{
    struct Case {
        const char* what;
        BOOL answer;
        bool with_tab_stops;
        int offered;
        int focus;
    };
    const Case cases[] = {
        {"TRUE: the first usable tab stop", TRUE, true, 12, 12},
        {"FALSE: no focus at all", FALSE, true, 12, 0},
        {"without tab stops: the first control, a label", TRUE, false, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        InitFocus seen;
        seen.answer = c.answer;
        g_init_focus = &seen;
        DWORD tab = c.with_tab_stops ? WS_TABSTOP : 0;
        auto w = dialog_template();
        w.item(kStatic, {}, "Label", 10, kChild, 5, 5, 40, 8);
        w.item(kButton, {}, "Disabled", 11, kChild | tab | WS_DISABLED, 5, 15, 40, 14);
        w.item(kEdit, {}, "", 12, kChild | tab | WS_BORDER, 5, 35, 60, 12);
        HWND dlg = open(w.bytes(), nullptr, init_focus_proc);
        g_init_focus = nullptr;
        ASSERT_TRUE(dlg);
        EXPECT_EQ(seen.offered, GetDlgItem(dlg, c.offered));
        EXPECT_EQ(focused_id(), c.focus);
    }
}

TEST_F(DialogFocus, AHiddenChildPageTakesNoFocus)
{
    auto outer = dialog_template();
    outer.item(kEdit, {}, "", 30, kChild | WS_TABSTOP | WS_BORDER, 5, 5, 60, 12);
    HWND dlg = open(outer.bytes());
    HWND field = GetDlgItem(dlg, 30);
    ASSERT_EQ(GetFocus(), field);
    for (bool visible : {false, true}) {
        SCOPED_TRACE(visible ? "shown page" : "hidden page");
        SetFocus(field);
        win32::dlg::TemplateWriter page(WS_CHILD | DS_CONTROL | DS_SETFONT | (visible ? WS_VISIBLE : 0), 0, 5, 20, 150,
                                        40, "");
        page.font(8, "MS Shell Dlg");
        page.item(kEdit, {}, "", 40, kChild | WS_TABSTOP | WS_BORDER, 5, 5, 60, 12);
        HWND child = CreateDialogIndirectParamA(nullptr, page.get(), dlg, logging_dialog_proc, 0);
        ASSERT_TRUE(child);
        EXPECT_EQ(GetFocus(), visible ? GetDlgItem(child, 40) : field);
    }
}

TEST_F(DialogFocus, TabInADialogWithoutAFocusedControlGoesToTheFirstTabStop)
{
    for (bool previous : {false, true}) {
        SCOPED_TRACE(previous ? "Shift+Tab" : "Tab");
        restart();
        HWND dlg = open(fields_template(), nullptr, no_focus_proc);
        ASSERT_TRUE(dlg);
        ASSERT_EQ(GetFocus(), nullptr);
        d.key(VK_TAB, previous ? unsigned{display::ModShift} : 0u);
        d.run_until_idle();
        EXPECT_EQ(focused_id(), previous ? 13 : 11);
    }
}
