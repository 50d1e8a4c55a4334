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
