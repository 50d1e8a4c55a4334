// Quorvel's main dialog, run by the program's own application object on a headless display and
// driven by keyboard and mouse as a person would.
#include <ostream>
#include <string>
#include <vector>

#include "dialog_harness.h"

namespace {

constexpr int kTabOrder[] = {IDC_BTN_CALL_MSG,      IDC_CHK_MSG_OK,     IDC_BTN_CALL_MSG_PARAMS,
                             IDC_EDIT_WPARAM,       IDC_EDIT_LPARAM,    IDC_CHK_PARAMS_MSG_OK,
                             IDC_EDIT_IN_WPARAM,    IDC_EDIT_IN_LPARAM};

using qtest::QuorvelDialog;

TEST_F(QuorvelDialog, OpensWithZeroesEmptyTextsClearBoxesFocusAndCentred)
{
    d.then([&] {
        EXPECT_EQ(qtest::Driver::active(), dlg.m_hWnd);
        EXPECT_EQ(qtest::Driver::text_of(dlg.m_hWnd), "Quorvel");
        EXPECT_EQ(qtest::Driver::text_of(item(IDC_EDIT_WPARAM)), "0");
        EXPECT_EQ(qtest::Driver::text_of(item(IDC_EDIT_IN_WPARAM)), "0");
        EXPECT_EQ(qtest::Driver::text_of(item(IDC_EDIT_LPARAM)), "");
        EXPECT_EQ(qtest::Driver::text_of(item(IDC_EDIT_IN_LPARAM)), "");
        EXPECT_FALSE(qtest::Driver::is_checked(item(IDC_CHK_MSG_OK)));
        EXPECT_FALSE(qtest::Driver::is_checked(item(IDC_CHK_PARAMS_MSG_OK)));
        EXPECT_EQ(focus_id(), IDC_BTN_CALL_MSG);
        EXPECT_EQ(dlg.m_chkMsgOk.m_hWnd, item(IDC_CHK_MSG_OK)) << "bound by the first exchange";
        EXPECT_EQ(dlg.m_chkParamsMsgOk.m_hWnd, item(IDC_CHK_PARAMS_MSG_OK));

        // The template's size in dialog units, centred in the work area.
        RECT size{0, 0, 248, 118};
        ::MapDialogRect(dlg.m_hWnd, &size);
        RECT frame{};
        ::GetWindowRect(dlg.m_hWnd, &frame);
        EXPECT_EQ(frame.right - frame.left, size.right);
        EXPECT_EQ(frame.bottom - frame.top, size.bottom);
        const display::Rect work = d.display().work_area();
        EXPECT_NEAR(frame.left, work.x + (work.width - size.right) / 2, 1);
        EXPECT_NEAR(frame.top, work.y + (work.height - size.bottom) / 2, 1);

        // Fourteen controls, every one visible and enabled.
        int children = 0;
        for (HWND c = ::GetWindow(dlg.m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT), ++children)
            EXPECT_TRUE(::IsWindowVisible(c) && ::IsWindowEnabled(c)) << ::GetDlgCtrlID(c);
        EXPECT_EQ(children, 14);
        d.key(VK_ESCAPE);
    });
    EXPECT_EQ(run(), IDCANCEL);
}

TEST_F(QuorvelDialog, TabVisitsTheEightFieldsInOrderAndRoundAgain)
{
    std::vector<int> visited;
    d.then([&] {
        for (int i = 0; i < 9; ++i) {
            d.key(VK_TAB);
            d.run_until_idle();
            visited.push_back(focus_id());
        }
        d.key(VK_ESCAPE);
    });
    EXPECT_EQ(run(), IDCANCEL);
    std::vector<int> want(std::begin(kTabOrder) + 1, std::end(kTabOrder));
    want.push_back(IDC_BTN_CALL_MSG);
    want.push_back(IDC_CHK_MSG_OK);
    EXPECT_EQ(visited, want);
}

TEST_F(QuorvelDialog, EnterWithValidFieldsClosesWithOkAndReadsThem)
{
    d.then([&] {
        set(IDC_EDIT_WPARAM, " 007 ");
        set(IDC_EDIT_LPARAM, "100% %s");
        set(IDC_EDIT_IN_WPARAM, "-5");
        set(IDC_EDIT_IN_LPARAM, "in");
        tab_to(IDC_EDIT_LPARAM);
        d.key(VK_RETURN);
    });
    EXPECT_EQ(run(), IDOK);
    EXPECT_EQ(dlg.m_nWParam, 7);
    EXPECT_STREQ(dlg.m_strLParam, "100% %s");
    EXPECT_EQ(dlg.m_nInWParam, -5);
    EXPECT_STREQ(dlg.m_strInLParam, "in");
    EXPECT_TRUE(afx::testing::message_boxes().empty());
}

TEST_F(QuorvelDialog, EnterOnCallWindowMessageDoesNotClose)
{
    d.then([&] {
        ASSERT_EQ(focus_id(), IDC_BTN_CALL_MSG);
        d.key(VK_RETURN);
    });
    d.then([&] {
        EXPECT_TRUE(::IsWindow(dlg.m_hWnd));
        EXPECT_EQ(qtest::Driver::active(), dlg.m_hWnd);
        d.key(VK_ESCAPE);
    });
    EXPECT_EQ(run(), IDCANCEL);
}

struct Rejected {
    int field;
    bool lparam_read, wparam_read;
};

class QuorvelDialogRejects : public QuorvelDialog, public ::testing::WithParamInterface<Rejected> {};

TEST_P(QuorvelDialogRejects, LettersWithEnterShowTheMessageThenSelectTheField)
{
    const Rejected c = GetParam();
    d.then([&] {
        set(IDC_EDIT_LPARAM, "hello");
        set(IDC_EDIT_WPARAM, "12");
        set(IDC_EDIT_IN_WPARAM, "9");
        set(IDC_EDIT_IN_LPARAM, "later");
        set(c.field, "abc");
        tab_to(IDC_CHK_PARAMS_MSG_OK);
        d.key(VK_RETURN);
    });
    d.then([&] {
        // The box is up, owned by the dialog, which takes no input meanwhile.
        HWND box = qtest::Driver::active();
        EXPECT_NE(box, dlg.m_hWnd);
        EXPECT_EQ(qtest::Driver::text_of(box), theApp.m_pszAppName);
        EXPECT_FALSE(::IsWindowEnabled(dlg.m_hWnd));
        EXPECT_EQ(::GetWindow(box, GW_OWNER), dlg.m_hWnd);
        d.key(VK_RETURN);
    });
    d.then([&] {
        EXPECT_TRUE(::IsWindowEnabled(dlg.m_hWnd));
        EXPECT_EQ(qtest::Driver::active(), dlg.m_hWnd) << "the dialog stays open";
        EXPECT_EQ(focus_id(), c.field);
        EXPECT_EQ(selection(c.field), std::make_pair(DWORD{0}, DWORD{3}));
        EXPECT_EQ(dlg.m_strLParam == "hello", c.lparam_read);
        EXPECT_EQ(dlg.m_nWParam == 12, c.wparam_read);
        EXPECT_EQ(dlg.m_nInWParam, 0) << "the rejected or later field is not read";
        EXPECT_EQ(dlg.m_strInLParam, "") << "the field after the rejected one is not read";
        d.key(VK_ESCAPE);
    });
    EXPECT_EQ(run(), IDCANCEL);
    const auto& boxes = afx::testing::message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Please enter an integer.");
    EXPECT_EQ(boxes[0].caption, theApp.m_pszAppName);
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
}

INSTANTIATE_TEST_SUITE_P(BothIntegerFields, QuorvelDialogRejects,
                         ::testing::Values(Rejected{IDC_EDIT_WPARAM, true, false},
                                           Rejected{IDC_EDIT_IN_WPARAM, true, true}));

TEST_F(QuorvelDialog, F1AsksTheApplicationForTheDialogsHelpAndReportsThatNoneCanStart)
{
    theApp.m_pMainWnd = &dlg;
    for (unsigned modifiers : {0u, unsigned{display::ModShift}}) {
        d.then([&, modifiers] {
            afx::testing::clear_records();
            d.key(VK_F1, modifiers);
        });
        if (modifiers == 0)
            d.then([&] {
                ASSERT_EQ(afx::testing::message_boxes().size(), 1u);
                EXPECT_EQ(afx::testing::message_boxes()[0].text, "Failed to launch help.");
                EXPECT_EQ(afx::testing::message_boxes()[0].caption, theApp.m_pszAppName);
                d.key(VK_RETURN);
            });
        d.then([&, modifiers] {
            const auto& requests = afx::testing::help_requests();
            if (modifiers != 0) {
                EXPECT_TRUE(requests.empty()) << "Shift+F1 asks for no help";
                return;
            }
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].data, static_cast<ULONG_PTR>(HID_BASE_RESOURCE + IDD_QUORVEL_DIALOG));
            EXPECT_EQ(requests[0].file, theApp.m_pszHelpFilePath);
            EXPECT_TRUE(requests[0].file.ends_with(".HLP")) << requests[0].file;
            EXPECT_EQ(qtest::Driver::active(), dlg.m_hWnd) << "the dialog goes on";
        });
    }
    d.then([&] { d.key(VK_ESCAPE); });
    EXPECT_EQ(run(), IDCANCEL);
    theApp.m_pMainWnd = nullptr;
}

TEST_F(QuorvelDialog, EscAndTheCloseBoxCloseEvenWithLettersInBothFields)
{
    for (bool close_box : {false, true}) {
        SCOPED_TRACE(close_box ? "close box" : "Esc");
        CQuorvelDlg again;
        d.then([&] {
            ::SetWindowTextA(::GetDlgItem(again.m_hWnd, IDC_EDIT_WPARAM), "abc");
            ::SetWindowTextA(::GetDlgItem(again.m_hWnd, IDC_EDIT_IN_WPARAM), "xyz");
            if (close_box)
                d.close(again.m_hWnd);
            else
                d.key(VK_ESCAPE);
        });
        EXPECT_EQ(again.DoModal(), IDCANCEL);
    }
    EXPECT_TRUE(afx::testing::message_boxes().empty());
}

TEST_F(QuorvelDialog, TheApplicationRunsTheDialogAndEndsWithoutALoop)
{
    d.then([&] {
        CWnd* main = AfxGetMainWnd();
        ASSERT_NE(main, nullptr);
        EXPECT_TRUE(::IsWindow(main->m_hWnd));
        d.key(VK_ESCAPE);
    });
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_EQ(AfxGetMainWnd(), nullptr) << "the main window pointer goes with the window";
    EXPECT_EQ(d.steps_left(), 0u);
}

struct PixelSize {
    int dpi, width, height;
};

void PrintTo(const PixelSize& c, std::ostream* os)
{
    *os << c.width << " by " << c.height << " at " << c.dpi << " DPI";
}

class QuorvelDialogSize : public QuorvelDialog, public ::testing::WithParamInterface<PixelSize> {};

// Template 102 is 248 by 118 dialog units. On this platform a top-level window's rectangle is its
// client area (the desktop draws the frame), so both rectangles have the template's size in pixels.
// The dialog font (8 points, drawn with Liberation Sans) gives base units of 6 by 13 at 96 DPI
// (an 11-pixel em, 13 pixels high) and 12 by 24 at 192 DPI (a 21-pixel em: ascent 19, descent 5).
TEST_P(QuorvelDialogSize, TheTemplateGivesTheWindowItsSizeInPixels)
{
    const PixelSize c = GetParam();
    d.display().set_dpi(c.dpi);
    d.then([&] {
        RECT frame{}, client{};
        ::GetWindowRect(dlg.m_hWnd, &frame);
        ::GetClientRect(dlg.m_hWnd, &client);
        EXPECT_EQ(frame.right - frame.left, c.width);
        EXPECT_EQ(frame.bottom - frame.top, c.height);
        EXPECT_EQ(client.right, c.width);
        EXPECT_EQ(client.bottom, c.height);
        d.key(VK_ESCAPE);
    });
    EXPECT_EQ(run(), IDCANCEL);
}

INSTANTIATE_TEST_SUITE_P(Dpi, QuorvelDialogSize, ::testing::Values(PixelSize{96, 372, 192}, PixelSize{192, 744, 354}),
                         [](const auto& info) { return std::to_string(info.param.dpi) + "dpi"; });

}  // namespace
