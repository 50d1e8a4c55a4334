// CDialog and the data exchange on a real (headless) dialog built from a fixture template.
#include <gtest/gtest.h>

#include <afx/afxtesting.h>
#include <afxwin.h>

#include <functional>
#include <string>
#include <vector>

#include "driver.h"

namespace {

constexpr UINT kTemplate = 200;
UINT g_fixture_message = 0;
constexpr int kAct = 1000, kCheck = 1001, kOutInt = 1003, kOutText = 1004, kInInt = 1006, kInText = 1007;

class CTestApp : public CWinApp {
public:
    CTestApp() { SetCurrentHandles(::GetModuleHandleA(nullptr), "", SW_SHOW); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
    ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

class CFixtureDlg : public CDialog {
public:
    explicit CFixtureDlg(UINT id = kTemplate) : CDialog(id) {}

    CButton m_chk;
    CString m_strOut;
    LONG m_nOut = 0;
    LONG m_nIn = 0;
    CString m_strIn;

    std::string trace;      // what the object saw of its window's creation
    std::string exchanged;  // the fields the exchange visited, in order
    int changes = 0;        // EN_CHANGE notifications dispatched to the handler
    bool with_missing_control = false;
    enum class PaintFailure { none, before_painting, while_painting };
    PaintFailure paint_failure = PaintFailure::none;
    int paints = 0;
    HDC paint_dc = nullptr;  // the paint DC of the last failing paint
    std::function<void()> on_act;

    void DoDataExchange(CDataExchange* pDX) override
    {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, kCheck, m_chk);
        exchanged += "1004 ";
        DDX_Text(pDX, kOutText, m_strOut);
        exchanged += "1003 ";
        DDX_Text(pDX, kOutInt, m_nOut);
        exchanged += "1006 ";
        DDX_Text(pDX, kInInt, m_nIn);
        exchanged += "1007 ";
        DDX_Text(pDX, kInText, m_strIn);
        if (with_missing_control)
            DDX_Text(pDX, 4242, m_strIn);
    }
    BOOL OnInitDialog() override
    {
        trace += "OnInitDialog ";
        return CDialog::OnInitDialog();
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SETFONT && trace.find("WM_SETFONT") == std::string::npos)
            trace += "WM_SETFONT ";
        if (message == WM_INITDIALOG)
            trace += "WM_INITDIALOG ";
        return CDialog::WindowProc(message, wParam, lParam);
    }
    afx_msg void OnAct()
    {
        if (on_act)
            on_act();
    }
    afx_msg void OnOutIntChange() { ++changes; }
    afx_msg void OnPaint()
    {
        if (paint_failure == PaintFailure::none)
            return CDialog::OnPaint();
        ++paints;
        if (paint_failure == PaintFailure::before_painting)
            AfxThrowNotSupportedException();  // leaves with the window still to be painted
        CPaintDC dc(this);
        paint_dc = dc.GetSafeHdc();
        AfxThrowNotSupportedException();  // leaves with the paint DC still open
    }
    afx_msg LRESULT OnFixtureMessage(WPARAM wParam, LPARAM)
    {
        m_chk.EnableWindow(TRUE);
        m_chk.SetCheck(BST_CHECKED);
        return static_cast<LRESULT>(wParam) + 1;
    }

    HWND item(int id) const { return ::GetDlgItem(m_hWnd, id); }
    void set(int id, const std::string& text) const { ::SetWindowTextA(item(id), text.c_str()); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFixtureDlg, CDialog)
    ON_BN_CLICKED(kAct, OnAct)
    ON_EN_CHANGE(kOutInt, OnOutIntChange)
    ON_REGISTERED_MESSAGE(g_fixture_message, OnFixtureMessage)
    ON_WM_PAINT()
END_MESSAGE_MAP()

int* volatile g_kept;

std::pair<int, int> selection(HWND edit)
{
    DWORD start = 0, end = 0;
    ::SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {static_cast<int>(start), static_cast<int>(end)};
}

class DialogTest : public ::testing::Test {
protected:
    DialogTest() { afx::testing::clear_records(); }
    ~DialogTest() override { afx::testing::clear_records(); }

    // Runs the dialog as the main window; body runs once its loop is idle and then Esc ends it.
    INT_PTR run(const std::function<void()>& body)
    {
        app.m_pMainWnd = &dlg;
        d.then([&, body] {
            body();
            d.then([&] { d.key(VK_ESCAPE); });
        });
        return dlg.DoModal();
    }
    // Queues Enter for the framework message box that the next call opens.
    void answer_box()
    {
        d.then([this] { d.key(VK_RETURN); });
    }

    qtest::Driver d;
    CTestApp app;
    CFixtureDlg dlg;
};

}  // namespace

TEST_F(DialogTest, ObjectSeesCreationFirstExchangeWritesAndEscEnds)
{
    HWND hwnd = nullptr;
    INT_PTR result = run([&] {
        hwnd = dlg.m_hWnd;
        EXPECT_EQ(dlg.trace, "WM_SETFONT WM_INITDIALOG OnInitDialog ");
        EXPECT_EQ(qtest::Driver::text_of(dlg.item(kOutInt)), "0");
        EXPECT_EQ(qtest::Driver::text_of(dlg.item(kInInt)), "0");
        EXPECT_EQ(qtest::Driver::text_of(dlg.item(kOutText)), "");
        EXPECT_EQ(dlg.m_chk.m_hWnd, dlg.item(kCheck)) << "DDX_Control binds the check box";
        EXPECT_EQ(CWnd::FromHandlePermanent(dlg.item(kCheck)), &dlg.m_chk);
        EXPECT_EQ(AfxGetMainWnd(), &dlg);
        dlg.m_chk.SetCheck(BST_CHECKED);
        EXPECT_TRUE(qtest::Driver::is_checked(dlg.item(kCheck)));
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_chk.m_hWnd, nullptr);
    EXPECT_EQ(app.m_pMainWnd, nullptr) << "the main window's destruction clears m_pMainWnd";
    EXPECT_TRUE(afx::testing::message_boxes().empty());
}

TEST_F(DialogTest, MissingTemplateGivesMinusOneWithoutAnyMessage)
{
    CFixtureDlg missing(999);
    EXPECT_EQ(missing.DoModal(), -1);
    EXPECT_EQ(missing.m_hWnd, nullptr);
    EXPECT_TRUE(afx::testing::message_boxes().empty());
}

TEST_F(DialogTest, DamagedTemplateGivesMinusOneWithoutAnyMessage)
{
    ASSERT_NE(::FindResourceA(::GetModuleHandleA(nullptr), MAKEINTRESOURCE(201), RT_DIALOG), nullptr);
    CFixtureDlg damaged(201);
    EXPECT_EQ(damaged.DoModal(), -1);
    EXPECT_EQ(damaged.m_hWnd, nullptr);
    EXPECT_TRUE(afx::testing::message_boxes().empty());
}

TEST_F(DialogTest, EnterWithValidFieldsEndsWithIdok)
{
    app.m_pMainWnd = &dlg;
    d.then([&] {
        dlg.set(kOutText, "typed");
        ::SetFocus(dlg.item(kOutText));
        d.key(VK_RETURN);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_STREQ(dlg.m_strOut, "typed");
}

TEST_F(DialogTest, EnterWithARejectedFieldKeepsTheDialogOpen)
{
    app.m_pMainWnd = &dlg;
    d.then([&] {
        dlg.set(kInInt, "abc");
        ::SetFocus(dlg.item(kOutText));
        d.key(VK_RETURN);  // IDOK: OnOK's read rejects 1006 and shows the box
    });
    answer_box();
    d.then([&] {
        EXPECT_TRUE(::IsWindow(dlg.m_hWnd));
        EXPECT_EQ(::GetFocus(), dlg.item(kInInt));
        ASSERT_EQ(afx::testing::message_boxes().size(), 1u);
        d.key(VK_ESCAPE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(DialogTest, EscAndTheCloseBoxEndWithIdcancelWhateverTheFieldsHold)
{
    for (bool close_box : {false, true}) {
        CFixtureDlg one;
        app.m_pMainWnd = &one;
        d.then([&] {
            one.set(kOutInt, "letters");
            one.set(kInInt, "letters");
            if (close_box)
                d.close(one.m_hWnd);
            else
                d.key(VK_ESCAPE);
        });
        EXPECT_EQ(one.DoModal(), IDCANCEL) << (close_box ? "close box" : "Esc");
        EXPECT_TRUE(afx::testing::message_boxes().empty());
    }
}

TEST_F(DialogTest, ReadsIntegersByTheExchangeRule)
{
    // clang-format off
    struct Case {
        std::string text;
        bool accepted;
        LONG value;
    } cases[] = {
        {"42", true, 42},       {" 42 ", true, 42},  {"+7", true, 7},   {"-7", true, -7},
        {"12abc", true, 12},    {"3.9", true, 3},    {"0x1F", true, 0}, {"99999999999", true, 1215752191},
        {"", false, 0},         {"   ", false, 0},   {"- 5", false, 0}, {"abc", false, 0},
        {std::string(62, ' ') + "5", true, 5},
        {std::string(63, ' ') + "5", false, 0},   // the digit lies beyond the 63 characters read
        // A stray byte after the 63rd character does not take the character before it along.
        {std::string(62, ' ') + "5\xB0", true, 5},
        {std::string(61, ' ') + "42\x80\x80", true, 42},
    };
    // clang-format on
    run([&] {
        for (const Case& c : cases) {
            dlg.m_nOut = -99;
            dlg.set(kOutInt, c.text);
            if (!c.accepted)
                answer_box();
            size_t boxes = afx::testing::message_boxes().size();
            EXPECT_EQ(dlg.UpdateData(TRUE), c.accepted ? TRUE : FALSE) << '"' << c.text << '"';
            EXPECT_EQ(dlg.m_nOut, c.accepted ? c.value : -99) << '"' << c.text << '"';
            EXPECT_EQ(afx::testing::message_boxes().size(), boxes + (c.accepted ? 0 : 1)) << '"' << c.text << '"';
        }
    });
}

TEST_F(DialogTest, RejectedFieldIsReportedFocusedSelectedAndStopsTheExchange)
{
    struct Case {
        int rejected;
        const char* visited;
    } cases[] = {
        {kOutInt, "1004 1003 "},
        {kInInt, "1004 1003 1006 "},
    };
    run([&] {
        for (const Case& c : cases) {
            dlg.m_strOut = "old out";
            dlg.m_nOut = 5;
            dlg.m_nIn = 6;
            dlg.m_strIn = "old in";
            dlg.set(kOutText, "new out");
            dlg.set(kOutInt, c.rejected == kOutInt ? "abc" : "12");
            dlg.set(kInInt, "abc");
            dlg.set(kInText, "new in");
            dlg.exchanged.clear();
            afx::testing::clear_records();
            answer_box();
            EXPECT_FALSE(dlg.UpdateData(TRUE));
            EXPECT_EQ(dlg.exchanged, c.visited);
            EXPECT_STREQ(dlg.m_strOut, "new out") << "fields before the rejected one keep their new values";
            EXPECT_EQ(dlg.m_nOut, c.rejected == kOutInt ? 5 : 12);
            EXPECT_EQ(dlg.m_nIn, 6);
            EXPECT_STREQ(dlg.m_strIn, "old in") << "fields after it are not read";
            ASSERT_EQ(afx::testing::message_boxes().size(), 1u) << "one box per exchange";
            const auto& box = afx::testing::message_boxes()[0];
            EXPECT_EQ(box.text, "Please enter an integer.");
            EXPECT_EQ(box.caption, app.m_pszAppName);
            EXPECT_EQ(box.owner, dlg.m_hWnd);
            EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
            EXPECT_EQ(box.help_context, HID_BASE_PROMPT + AFX_IDP_PARSE_INT);
            EXPECT_EQ(app.m_dwPromptContext, 0u) << "the prompt context ends with the box";
            EXPECT_EQ(::GetFocus(), dlg.item(c.rejected));
            EXPECT_EQ(selection(dlg.item(c.rejected)), std::make_pair(0, 3)) << "the whole text is selected";
        }
    });
}

TEST_F(DialogTest, WriteLeavesAnUnchangedFieldAloneAndDispatchesNoNotification)
{
    run([&] {
        dlg.set(kOutText, "hello");
        ::SendMessageA(dlg.item(kOutText), EM_SETSEL, 1, 3);
        dlg.m_strOut = "hello";
        dlg.m_nOut = 77;
        dlg.changes = 0;
        EXPECT_TRUE(dlg.UpdateData(FALSE));
        EXPECT_EQ(selection(dlg.item(kOutText)), std::make_pair(1, 3)) << "unchanged field keeps its selection";
        EXPECT_EQ(qtest::Driver::text_of(dlg.item(kOutInt)), "77");
        EXPECT_EQ(dlg.changes, 0) << "EN_CHANGE of the write is dropped";
        dlg.set(kOutInt, "78");
        EXPECT_EQ(dlg.changes, 1) << "outside an exchange the notification arrives";

        // A long field whose first 255 characters equal the new text is still rewritten.
        dlg.set(kOutText, std::string(300, 'x'));
        dlg.m_strOut = std::string(255, 'x');
        dlg.UpdateData(FALSE);
        EXPECT_EQ(qtest::Driver::text_of(dlg.item(kOutText)), std::string(255, 'x'));
        // Long texts are read whole.
        dlg.set(kInText, std::string(5000, 'y'));
        dlg.UpdateData(TRUE);
        EXPECT_EQ(dlg.m_strIn.GetLength(), 5000);
    });
}

TEST_F(DialogTest, WriteReplacesTextUpTo255CharactersOnlyWhenItDiffers)
{
    // The field holds `shown` with characters 1..3 selected; a write replaces it when the
    // selection falls back to the start (the edit resets it on every new text).
    struct Case {
        int field;
        std::string shown;
        std::string member;  // text fields
        LONG number;         // integer fields
        std::string after;
        bool rewritten;
    } cases[] = {
        {kOutText, "hello", "hello", 0, "hello", false},
        {kOutText, "hello", "hellO", 0, "hellO", true},
        {kOutText, std::string(255, 'x'), std::string(255, 'x'), 0, std::string(255, 'x'), false},
        {kOutText, std::string(256, 'x'), std::string(256, 'x'), 0, std::string(256, 'x'), true},
        {kOutText, std::string(300, 'x'), std::string(255, 'x'), 0, std::string(255, 'x'), true},
        {kOutInt, "-2147483648", "", -2147483647 - 1, "-2147483648", false},
        {kOutInt, "12abc", "", 12, "12", true},
        {kOutInt, "007", "", 7, "7", true},
        {kOutInt, "+5", "", 5, "5", true},
        {kOutInt, "-45", "", -45, "-45", false},
    };
    run([&] {
        for (const Case& c : cases) {
            dlg.set(kOutText, c.field == kOutText ? c.shown : "");
            dlg.set(kOutInt, c.field == kOutInt ? c.shown : "0");
            dlg.m_strOut = c.field == kOutText ? c.member : "";
            dlg.m_nOut = c.field == kOutInt ? c.number : 0;
            ::SendMessageA(dlg.item(c.field), EM_SETSEL, 1, 3);
            EXPECT_TRUE(dlg.UpdateData(FALSE));
            EXPECT_EQ(qtest::Driver::text_of(dlg.item(c.field)), c.after) << c.shown.substr(0, 12);
            EXPECT_EQ(selection(dlg.item(c.field)), c.rewritten ? std::make_pair(0, 0) : std::make_pair(1, 3))
                << c.shown.substr(0, 12) << " (" << c.shown.size() << " characters)";
        }
    });
}

TEST_F(DialogTest, ExceptionInAHandlerIsShownAndTheDialogSurvives)
{
    // Each failing allocation after the handler's own lands in the report of its failure.
    auto out_of_memory = [](int failures) {
        return [failures] {
            afx::testing::fail_next_allocations(failures);
            g_kept = new int(5);  // the allocation fails
            delete g_kept;
        };
    };
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* text;  // null: the report itself failed and no box is up
        UINT type;
    } cases[] = {
        {"memory", out_of_memory(1), "Out of memory.", MB_ICONEXCLAMATION | MB_SYSTEMMODAL},
        {"not supported", [] { AfxThrowNotSupportedException(); }, "An unsupported operation was attempted.",
         MB_ICONEXCLAMATION},
        {"no message", [] { throw new CException; }, "Internal application error.", MB_ICONEXCLAMATION},
        {"memory, again while reporting", out_of_memory(2), nullptr, 0},
        {"memory, whenever reporting allocates", out_of_memory(1000), nullptr, 0},
    };
    INT_PTR result = run([&] {
        for (const Case& c : cases) {
            afx::testing::clear_records();
            dlg.on_act = c.act;
            if (c.text)
                answer_box();
            bool escaped = false;
            try {
                ::SendMessageA(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(kAct, BN_CLICKED),
                               reinterpret_cast<LPARAM>(dlg.item(kAct)));
            } catch (CException* e) {
                escaped = true;
                e->Delete();
            }
            afx::testing::fail_next_allocations(0);
            EXPECT_FALSE(escaped) << c.name << ": the exception left the window procedure";
            EXPECT_TRUE(::IsWindow(dlg.m_hWnd)) << c.name;
            if (!c.text)
                continue;
            ASSERT_EQ(afx::testing::message_boxes().size(), 1u) << c.name;
            const auto& box = afx::testing::message_boxes()[0];
            EXPECT_EQ(box.text, c.text);
            EXPECT_EQ(box.type & (MB_ICONMASK | MB_SYSTEMMODAL), c.type) << c.name;
            EXPECT_EQ(box.owner, dlg.m_hWnd) << c.name;
            EXPECT_EQ(box.caption, app.m_pszAppName) << c.name;
        }
        dlg.on_act = nullptr;
    });
    EXPECT_EQ(result, IDCANCEL) << "the dialog kept running until Esc";
}

TEST_F(DialogTest, ClickOnTheButtonReachesItsHandler)
{
    int clicks = 0;
    dlg.on_act = [&] { ++clicks; };
    run([&] {
        d.click(dlg.item(kAct), 5, 5);
        d.run_until_idle();
        EXPECT_EQ(clicks, 1);
    });
}

TEST_F(DialogTest, F1AsksForTheDialogsHelpContextAndReportsTheMissingEngine)
{
    struct Case {
        unsigned modifiers;
        bool help;
    } cases[] = {
        {0, true},
        {display::ModShift, false},
        {display::ModCtrl, false},
        {display::ModAlt, false},
    };
    // Each key goes through the dialog's own loop: press it in one step, look in the next.
    app.m_pMainWnd = &dlg;
    for (const Case& c : cases) {
        d.then([&] {
            afx::testing::clear_records();
            ::SetFocus(dlg.item(kOutText));
            d.key(VK_F1, c.modifiers);
        });
        if (c.help)
            answer_box();
        d.then([&] {
            if (!c.help) {
                EXPECT_TRUE(afx::testing::help_requests().empty()) << c.modifiers;
                EXPECT_TRUE(afx::testing::message_boxes().empty()) << c.modifiers;
                return;
            }
            ASSERT_EQ(afx::testing::help_requests().size(), 1u);
            const auto& req = afx::testing::help_requests()[0];
            EXPECT_EQ(req.data, HID_BASE_RESOURCE + kTemplate);
            EXPECT_EQ(req.command, static_cast<UINT>(HELP_CONTEXT));
            EXPECT_EQ(req.file, app.m_pszHelpFilePath);
            EXPECT_EQ(req.hwnd, dlg.m_hWnd);
            ASSERT_EQ(afx::testing::message_boxes().size(), 1u);
            EXPECT_EQ(afx::testing::message_boxes()[0].text, "Failed to launch help.");
            EXPECT_EQ(afx::testing::message_boxes()[0].caption, app.m_pszAppName);
            EXPECT_EQ(afx::testing::message_boxes()[0].owner, dlg.m_hWnd);
        });
    }
    d.then([&] { d.key(VK_ESCAPE); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(DialogTest, AnObserverThatATestInstallsIsToldOfEachBoxAndHelpRequest)
{
    struct Tally : afx::testing::Observer {
        std::vector<std::string> seen;
        void on_message_box(const afx::testing::MessageBoxRecord& box) override { seen.push_back("box " + box.text); }
        void on_help_request(const afx::testing::HelpRequest& req) override
        {
            seen.push_back("help " + std::to_string(req.data));
        }
    } tally;
    struct Restore {
        afx::testing::Observer* previous;
        ~Restore() { afx::testing::set_observer(previous); }
    } restore{afx::testing::set_observer(&tally)};

    app.m_pMainWnd = &dlg;
    d.then([&] {
        ::SetFocus(dlg.item(kOutText));
        d.key(VK_F1);
    });
    answer_box();
    d.then([&] { d.key(VK_ESCAPE); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(tally.seen, (std::vector<std::string>{"help " + std::to_string(HID_BASE_RESOURCE + kTemplate),
                                                    "box Failed to launch help."}));
    EXPECT_TRUE(afx::testing::message_boxes().empty()) << "the recorder was not the observer meanwhile";
    EXPECT_EQ(afx::testing::set_observer(restore.previous), &tally);
}

TEST_F(DialogTest, F1InAValidationBoxAsksForThePromptsContextInABoxOverIt)
{
    run([&] {
        dlg.set(kOutInt, "abc");
        HWND prompt = nullptr;
        // In the validation box: F1, then close the help failure box, then the validation box.
        d.then([&] {
            prompt = qtest::Driver::active();
            d.then([&] {
                ASSERT_EQ(afx::testing::message_boxes().size(), 2u);
                EXPECT_EQ(afx::testing::message_boxes()[1].owner, prompt);
                EXPECT_FALSE(::IsWindowEnabled(prompt)) << "the box beneath waits for the failure box";
                EXPECT_FALSE(::IsWindowEnabled(dlg.m_hWnd));
                d.key(VK_RETURN);
                d.then([&] {
                    EXPECT_TRUE(::IsWindowEnabled(prompt));
                    EXPECT_EQ(qtest::Driver::active(), prompt);
                    EXPECT_FALSE(::IsWindowEnabled(dlg.m_hWnd));
                    d.key(VK_RETURN);
                });
            });
            d.key(VK_F1);
        });
        dlg.UpdateData(TRUE);
        ASSERT_EQ(afx::testing::help_requests().size(), 1u);
        EXPECT_EQ(afx::testing::help_requests()[0].data, HID_BASE_PROMPT + AFX_IDP_PARSE_INT);
        ASSERT_EQ(afx::testing::message_boxes().size(), 2u);
        EXPECT_EQ(afx::testing::message_boxes()[1].text, "Failed to launch help.");
        EXPECT_EQ(app.m_dwPromptContext, 0u);
    });
}

TEST_F(DialogTest, F1InTheHelpFailureBoxAsksForNoMoreHelp)
{
    app.m_pMainWnd = &dlg;
    d.then([&] { d.key(VK_F1); });  // the dialog's help fails and its box comes up
    for (int i = 0; i < 3; ++i)
        d.then([&] { d.key(VK_F1); });  // in that box
    d.then([&] {
        EXPECT_EQ(afx::testing::help_requests().size(), 1u);
        EXPECT_EQ(afx::testing::message_boxes().size(), 1u);
        d.key(VK_RETURN);
    });
    d.then([&] { d.key(VK_ESCAPE); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(DialogTest, OtherFailuresOfTheExchangeShowTheirMessageAndGiveFalse)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* text;
    } cases[] = {
        {"missing control", [&] { dlg.with_missing_control = true; }, "An unsupported operation was attempted."},
        {"memory runs out while a text is read",
         [&] {
             dlg.set(kOutText, std::string(100, 't'));
             afx::testing::fail_next_allocations(1);
         },
         "Out of memory."},
    };
    run([&] {
        for (const Case& c : cases) {
            afx::testing::clear_records();
            dlg.with_missing_control = false;
            answer_box();
            c.arrange();
            BOOL ok = dlg.UpdateData(TRUE);
            afx::testing::fail_next_allocations(0);
            EXPECT_FALSE(ok) << c.name;
            ASSERT_EQ(afx::testing::message_boxes().size(), 1u) << c.name;
            EXPECT_EQ(afx::testing::message_boxes()[0].text, c.text);
            EXPECT_EQ(afx::testing::message_boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
        }
        dlg.with_missing_control = false;
    });
}

TEST_F(DialogTest, NotificationsStayDroppedWhileTheValidationBoxIsUp)
{
    run([&] {
        dlg.set(kInInt, "abc");
        dlg.changes = 0;
        d.then([&] {
            dlg.set(kOutInt, "5");  // its EN_CHANGE comes while the exchange is still running
            d.key(VK_RETURN);
        });
        EXPECT_FALSE(dlg.UpdateData(TRUE));
        EXPECT_EQ(dlg.changes, 0);
        dlg.set(kOutInt, "6");
        EXPECT_EQ(dlg.changes, 1);
    });
}

namespace {

// What the WH_MSGFILTER hook of the next test saw as MSGF_DIALOGBOX.
std::vector<std::pair<HWND, UINT>> g_filtered;

LRESULT CALLBACK record_dialog_filter(int code, WPARAM wParam, LPARAM lParam)
{
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && msg && (msg->message == WM_APP || msg->message == WM_APP + 1))
        g_filtered.emplace_back(msg->hwnd, msg->message);
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

TEST_F(DialogTest, EveryMessageOfTheModalLoopPassesTheMessageFilterOnce)
{
    g_filtered.clear();
    HHOOK hook = ::SetWindowsHookExA(WH_MSGFILTER, record_dialog_filter, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    HWND dialog = nullptr;
    run([&] {
        // Both are taken by the dialog's own loop once this step returns.
        dialog = dlg.m_hWnd;
        ::PostMessageA(nullptr, WM_APP, 0, 0);  // a message of the thread, for no window
        ::PostMessageA(dialog, WM_APP + 1, 0, 0);
    });
    ::UnhookWindowsHookEx(hook);
    EXPECT_EQ(g_filtered, (std::vector<std::pair<HWND, UINT>>{{nullptr, WM_APP}, {dialog, WM_APP + 1}}));
}

TEST_F(DialogTest, QuitTakenByTheModalLoopEndsItAndIsPostedAgain)
{
    app.m_pMainWnd = &dlg;
    d.then([] { ::PostQuitMessage(7); });
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_EQ(app.m_nExitCode, 7);
    EXPECT_EQ(app.ExitInstance(), 7);
    MSG msg{};
    ASSERT_TRUE(::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(DialogTest, UnknownWindowsGetTemporaryObjectsUntilIdle)
{
    run([&] {
        HWND label = dlg.item(kOutText);
        CWnd* temp = CWnd::FromHandle(label);
        ASSERT_NE(temp, nullptr);
        EXPECT_EQ(temp->m_hWnd, label);
        EXPECT_EQ(CWnd::FromHandle(label), temp) << "the same object until the temporaries go";
        EXPECT_EQ(CWnd::FromHandlePermanent(label), nullptr);
        EXPECT_EQ(dlg.GetDlgItem(kCheck), &dlg.m_chk) << "a permanent object is found as itself";
        EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
    });
}

TEST_F(DialogTest, RegisteredMessageSentToItselfRunsItsHandlerBeforeTheSendReturns)
{
    run([&] {
        g_fixture_message = ::RegisterWindowMessageA("AFX_FIXTURE_MESSAGE");
        ASSERT_GE(g_fixture_message, 0xC000u);
        EXPECT_EQ(dlg.SendMessage(g_fixture_message, 41, 0), 42);
        EXPECT_TRUE(qtest::Driver::is_checked(dlg.item(kCheck)));

        dlg.m_chk.SetCheck(BST_UNCHECKED);
        g_fixture_message = 0;  // a failed registration: number 0 reaches no handler
        EXPECT_EQ(dlg.SendMessage(g_fixture_message, 41, 0), 0);
        EXPECT_FALSE(qtest::Driver::is_checked(dlg.item(kCheck)));
    });
}

TEST_F(DialogTest, PaintHandlerThatThrowsEndsItsPaintAndIsNotAskedAgain)
{
    using Failure = CFixtureDlg::PaintFailure;
    struct Case {
        Failure failure;
        const char* name;
    } cases[] = {
        {Failure::before_painting, "thrown before painting begins"},
        {Failure::while_painting, "thrown with the paint DC open"},
    };
    run([&] {
        for (const Case& c : cases) {
            d.run_until_idle();
            afx::testing::clear_records();
            dlg.paints = 0;
            dlg.paint_dc = nullptr;
            dlg.paint_failure = c.failure;
            ::InvalidateRect(dlg.m_hWnd, nullptr, TRUE);
            answer_box();
            d.run_until_idle();
            dlg.paint_failure = Failure::none;
            EXPECT_EQ(dlg.paints, 1) << c.name << ": the window was validated, no second paint";
            RECT r{};
            EXPECT_FALSE(::GetUpdateRect(dlg.m_hWnd, &r, FALSE)) << c.name;
            ASSERT_EQ(afx::testing::message_boxes().size(), 1u) << c.name;
            EXPECT_EQ(afx::testing::message_boxes()[0].text, "An unsupported operation was attempted.");
            if (c.failure == Failure::while_painting) {
                ASSERT_NE(dlg.paint_dc, nullptr);
                EXPECT_EQ(::WindowFromDC(dlg.paint_dc), nullptr) << "the paint was ended";
            }
        }
    });
}

TEST(PaintDC, NoDeviceContextRaisesCResourceException)
{
    qtest::Driver d;
    CWnd none;
    CException* caught = nullptr;
    try {
        CPaintDC dc(&none);
    } catch (CException* e) {
        caught = e;
    }
    ASSERT_NE(caught, nullptr);
    EXPECT_NE(dynamic_cast<CResourceException*>(caught), nullptr);
    caught->Delete();
}
