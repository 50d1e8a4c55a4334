// Message maps: lookup with base chaining, registered entries, command routing.
#include <gtest/gtest.h>

#include <afxwin.h>

#include <string>
#include <utility>
#include <vector>

#include "driver.h"

namespace {

// Drives message maps with made-up messages and compares the text that the handlers append to
// g_trace. dispatch() asks the map directly through OnWndMsg and needs no window, while send()
// goes through the window procedure and needs an attached one; both clear the trace first.
// Registered entries read their numbers from global variables, which the tests change between
// calls to show that remembered lookups do not go stale. The later tests set those variables back
// to 0, which matches no message, so that nothing carries over to the next test.
std::string g_trace;
// The registered entry of CDerivedWnd refers to this variable, not to a copied number, so
// assigning to it changes which message the entry answers.
UINT g_registered = 0;

#define WM_TEST_ONE (WM_USER + 1)
#define WM_TEST_TWO (WM_USER + 2)

// The first level of the test chain. OnOne returns wParam + 1 and OnTwo returns lParam * 2, so a
// result shows both which handler ran and that its parameter arrived. OnTen and OnTenChanged share
// control 10 and are told apart by the notification code alone.
class CBaseWnd : public CWnd {
public:
    afx_msg void OnPaint() { g_trace += "Base::OnPaint "; }
    afx_msg LRESULT OnOne(WPARAM w, LPARAM)
    {
        g_trace += "Base::One ";
        return static_cast<LRESULT>(w) + 1;
    }
    afx_msg LRESULT OnTwo(WPARAM, LPARAM l)
    {
        g_trace += "Base::Two ";
        return l * 2;
    }
    afx_msg void OnTen() { g_trace += "Base::Ten "; }
    afx_msg void OnTenChanged() { g_trace += "Base::TenChanged "; }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
    ON_WM_PAINT()
    ON_MESSAGE(WM_TEST_ONE, OnOne)
    ON_MESSAGE(WM_TEST_TWO, OnTwo)
    ON_BN_CLICKED(10, OnTen)
    ON_EN_CHANGE(10, OnTenChanged)
END_MESSAGE_MAP()

class CDerivedWnd : public CBaseWnd {
protected:
    // Takes over WM_TEST_ONE through the map entry alone: the function has another name than the
    // base's and is not virtual. The fixed 100 cannot be mistaken for the base's wParam + 1 in the
    // tests.
    afx_msg LRESULT OnOneHere(WPARAM, LPARAM)
    {
        g_trace += "Derived::One ";
        return 100;
    }
    afx_msg void OnEleven() { g_trace += "Derived::Eleven "; }
    afx_msg LRESULT OnRegistered(WPARAM w, LPARAM)
    {
        g_trace += "Derived::Registered ";
        return static_cast<LRESULT>(w);
    }
    // The handle is only a recognizable number, used to check that a handler's HCURSOR comes back
    // as the message result; it is never used as a cursor.
    afx_msg HCURSOR OnQueryDragIcon()
    {
        g_trace += "Derived::DragIcon ";
        return reinterpret_cast<HCURSOR>(0x1234);
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDerivedWnd, CBaseWnd)
    ON_MESSAGE(WM_TEST_ONE, OnOneHere)
    ON_BN_CLICKED(11, OnEleven)
    ON_REGISTERED_MESSAGE(g_registered, OnRegistered)
    ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

// Sends one message to w's map; returns the trace it left, "-" when nothing handled it.
std::string dispatch(CWnd& w, UINT message, WPARAM wParam = 0, LPARAM lParam = 0, LRESULT* result = nullptr)
{
    g_trace.clear();
    LRESULT r = 0;
    // The return value says whether an entry was found; the handler's own result comes back
    // separately in r, which stays 0 if nothing sets it.
    BOOL handled = w.OnWndMsg(message, wParam, lParam, &r);
    if (result)
        *result = r;
    if (!handled)
        return "-";
    return g_trace;
}

// The same through the window's procedure, as a send delivers it: "-" when no handler ran.
std::string send(CWnd& w, UINT message)
{
    g_trace.clear();
    // An unhandled message ends in default processing and its result says nothing about handlers,
    // so an empty trace is what counts as "-".
    w.SendMessage(message);
    return g_trace.empty() ? "-" : g_trace;
}

// Makes a hidden window for a test to subclass; the test destroys it. Registering the class again
// on a second call fails, but the class from the first call is still there, so that result is
// ignored.
HWND plain_window()
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "MsgMapTestPlain";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "MsgMapTestPlain", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
}

}  // namespace

TEST(MessageMap, MostDerivedEntryWinsAndBasesAreSearched)
{
    CBaseWnd base;
    CDerivedWnd derived;
    // BN_CLICKED is 0, the same as CN_COMMAND, so a click entry also answers a WM_COMMAND with no
    // sender. EN_CHANGE is not 0 and is sent with this handle.
    HWND control = reinterpret_cast<HWND>(0x10);  // a notification needs a sender, not a window
    struct Case {
        CWnd* target;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        const char* trace;
    } cases[] = {
        {&derived, WM_PAINT, 0, 0, "Base::OnPaint "},
        {&derived, WM_TEST_ONE, 0, 0, "Derived::One "},
        {&derived, WM_TEST_TWO, 0, 0, "Base::Two "},
        {&derived, WM_COMMAND, MAKEWPARAM(10, BN_CLICKED), 0, "Base::Ten "},
        {&derived, WM_COMMAND, MAKEWPARAM(10, EN_CHANGE), reinterpret_cast<LPARAM>(control), "Base::TenChanged "},
        {&derived, WM_COMMAND, MAKEWPARAM(11, BN_CLICKED), reinterpret_cast<LPARAM>(control), "Derived::Eleven "},
        {&derived, WM_COMMAND, MAKEWPARAM(12, BN_CLICKED), 0, "-"},
        {&derived, WM_QUERYDRAGICON, 0, 0, "Derived::DragIcon "},
        {&derived, WM_TIMER, 0, 0, "-"},
        {&base, WM_TEST_ONE, 0, 0, "Base::One "},
        {&base, WM_COMMAND, MAKEWPARAM(11, BN_CLICKED), 0, "-"},
        {&base, WM_QUERYDRAGICON, 0, 0, "-"},
    };
    // Twice: the second round answers from the lookup cache.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases)
            EXPECT_EQ(dispatch(*c.target, c.message, c.wParam, c.lParam), c.trace)
                << "round " << round << ", message 0x" << std::hex << c.message << " wParam 0x" << c.wParam;
    }
}

TEST(MessageMap, HandlerResultsBecomeTheMessageResult)
{
    CDerivedWnd derived;
    CBaseWnd base;
    LRESULT r = 0;
    // The same wParam of 5 gives 100 from the derived handler and 5 + 1 = 6 from the base one.
    dispatch(derived, WM_TEST_ONE, 5, 0, &r);
    EXPECT_EQ(r, 100);
    dispatch(base, WM_TEST_ONE, 5, 0, &r);
    EXPECT_EQ(r, 6);
    dispatch(derived, WM_TEST_TWO, 0, 21, &r);
    EXPECT_EQ(r, 42);
    dispatch(derived, WM_QUERYDRAGICON, 0, 0, &r);
    EXPECT_EQ(r, 0x1234);
}

TEST(MessageMap, RegisteredEntryMatchesTheVariablesCurrentValue)
{
    CDerivedWnd w;
    // Numbers from 0xC000 to 0xFFFF are the range of registered messages; the test picks them
    // directly instead of registering a name.
    g_registered = 0xC123;
    EXPECT_EQ(dispatch(w, 0xC123, 7), "Derived::Registered ");
    EXPECT_EQ(dispatch(w, 0xC124, 7), "-");
    g_registered = 0xC124;  // a new value is seen at once, past any cache
    // Both remembered answers must now flip: 0xC123 was found before and 0xC124 was not.
    EXPECT_EQ(dispatch(w, 0xC123, 7), "-");
    LRESULT r = 0;
    EXPECT_EQ(dispatch(w, 0xC124, 7, 0, &r), "Derived::Registered ");
    EXPECT_EQ(r, 7);
}

TEST(MessageMap, RegisteredEntryWithNumberZeroOrBelowTheRangeMatchesNothing)
{
    CDerivedWnd w;
    for (UINT value : {0u, static_cast<UINT>(WM_TEST_TWO), static_cast<UINT>(WM_PAINT)}) {
        g_registered = value;
        // WM_NULL is 0, so with the variable at 0 a plain comparison would match; an unset entry
        // must not.
        EXPECT_EQ(dispatch(w, WM_NULL), "-") << value;
        EXPECT_EQ(dispatch(w, 0xC000), "-") << value;
    }
    // The registered entry sits in the more derived map and holds the same number, yet the base's
    // fixed entry must answer.
    g_registered = WM_TEST_TWO;
    EXPECT_EQ(dispatch(w, WM_TEST_TWO), "Base::Two ") << "only the fixed entry answers a number below 0xC000";
    g_registered = 0;
}

namespace {

// Constructing a CWinApp makes it the current application, which is where the dialog passes on
// commands it has no entry for.
class CRoutingApp : public CWinApp {
public:
    afx_msg void OnAppCommand() { g_trace += "App::Command "; }
    afx_msg void OnAppSystem() { g_trace += "App::System "; }
    DECLARE_MESSAGE_MAP()
};

// The entries for 0xF100 and 502 would answer if they were asked, so "-" in the test shows that
// routing stopped at the dialog.
BEGIN_MESSAGE_MAP(CRoutingApp, CWinApp)
    ON_COMMAND(500, OnAppCommand)
    ON_COMMAND(501, OnAppCommand)
    ON_COMMAND(0xF100, OnAppSystem)
    ON_CONTROL(EN_CHANGE, 502, OnAppCommand)
END_MESSAGE_MAP()

class CRoutingDlg : public CDialog {
public:
    // The template number is never loaded, because the test only dispatches to the object and
    // creates no dialog window.
    CRoutingDlg() : CDialog(100u) {}
    afx_msg void OnOwn() { g_trace += "Dlg::501 "; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRoutingDlg, CDialog)
    ON_COMMAND(501, OnOwn)
END_MESSAGE_MAP()

}  // namespace

TEST(CommandRouting, CommandsTheDialogDoesNotHandleGoToTheApplication)
{
    CRoutingApp app;
    CRoutingDlg dlg;
    HWND control = reinterpret_cast<HWND>(0x10);
    struct Case {
        WPARAM wParam;
        LPARAM lParam;
        const char* trace;
    } cases[] = {
        {MAKEWPARAM(500, 0), 0, "App::Command "},
        {MAKEWPARAM(501, 0), 0, "Dlg::501 "},  // the dialog's own entry first
        {MAKEWPARAM(500, BN_CLICKED), reinterpret_cast<LPARAM>(control), "App::Command "},
        {MAKEWPARAM(502, EN_CHANGE), reinterpret_cast<LPARAM>(control), "-"},  // notifications stay
        {MAKEWPARAM(0xF100, 0), 0, "-"},                                       // so do system commands
        {MAKEWPARAM(503, 0), 0, "-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dispatch(dlg, WM_COMMAND, c.wParam, c.lParam), c.trace) << "command " << LOWORD(c.wParam);
}

namespace {

UINT g_near = 0;
UINT g_far[9] = {};

// A third level, with a registered entry of its own in front of the derived one's.
class CNearWnd : public CDerivedWnd {
protected:
    afx_msg LRESULT OnNear(WPARAM, LPARAM)
    {
        g_trace += "Near::Registered ";
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CNearWnd, CDerivedWnd)
    ON_REGISTERED_MESSAGE(g_near, OnNear)
END_MESSAGE_MAP()

// More registered entries than a map keeps the values of.
class CManyRegisteredWnd : public CWnd {
protected:
    // Each N makes a separate function with its own trace, so the test can tell which of the nine
    // entries answered.
    template <int N>
    LRESULT OnFar(WPARAM, LPARAM)
    {
        g_trace += "Far" + std::to_string(N) + " ";
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CManyRegisteredWnd, CWnd)
    ON_REGISTERED_MESSAGE(g_far[0], OnFar<0>)
    ON_REGISTERED_MESSAGE(g_far[1], OnFar<1>)
    ON_REGISTERED_MESSAGE(g_far[2], OnFar<2>)
    ON_REGISTERED_MESSAGE(g_far[3], OnFar<3>)
    ON_REGISTERED_MESSAGE(g_far[4], OnFar<4>)
    ON_REGISTERED_MESSAGE(g_far[5], OnFar<5>)
    ON_REGISTERED_MESSAGE(g_far[6], OnFar<6>)
    ON_REGISTERED_MESSAGE(g_far[7], OnFar<7>)
    ON_REGISTERED_MESSAGE(g_far[8], OnFar<8>)
END_MESSAGE_MAP()

}  // namespace

TEST(MessageMap, ARegisteredAnswerFollowsEveryChangeOfTheChainsVariables)
{
    qtest::Driver d;
    CNearWnd w;
    // Attaching a real window is what lets send() reach the object; dispatch() alone would not
    // need it.
    ASSERT_TRUE(w.SubclassWindow(plain_window()));
    // One setting of both variables and the message to ask. The order matters: 0xC201 is answered
    // by the derived entry, then by the near one once it takes the same number, then by the
    // derived one again when the near entry moves to 0xC202.
    struct Step {
        UINT near_value;
        UINT derived_value;
        UINT message;
        const char* trace;
    } steps[] = {
        {0xC200, 0xC201, 0xC200, "Near::Registered "},
        {0xC200, 0xC201, 0xC201, "Derived::Registered "},
        {0xC200, 0xC201, 0xC202, "-"},
        {0xC201, 0xC201, 0xC201, "Near::Registered "},  // the most derived entry wins
        {0xC202, 0xC201, 0xC201, "Derived::Registered "},
        {0xC202, 0xC202, 0xC202, "Near::Registered "},
        {0xC202, 0xC203, 0xC202, "Near::Registered "},
        {0xC202, 0xC203, 0xC201, "-"},
        {0, 0xC201, 0xC201, "Derived::Registered "},
        {0, 0xC201, 0xC200, "-"},
    };
    // Each step asked twice (once found, once answered from what was found) straight of the map
    // and twice through the window's procedure, whose common case has a way of its own; the whole
    // table once with each of the two first.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Step& s : steps) {
            g_near = s.near_value;
            g_registered = s.derived_value;
            for (int way = 0; way < 2; ++way) {
                // Pass 0 asks the map first and the window procedure second; pass 1 swaps them, so
                // each way gets to be the first to meet a changed variable.
                const bool by_send = way != pass;
                for (int round = 0; round < 2; ++round)
                    EXPECT_EQ(by_send ? send(w, s.message) : dispatch(w, s.message), s.trace)
                        << std::hex << (by_send ? "sent" : "mapped") << ", near 0x" << s.near_value << " derived 0x"
                        << s.derived_value << " message 0x" << s.message;
            }
        }
    }
    // The variables go back to 0 for later tests, and the window is destroyed while w still exists
    // to receive its last messages.
    g_near = 0;
    g_registered = 0;
    w.DestroyWindow();
}

TEST(MessageMap, ManyRegisteredEntriesStillFollowTheirVariables)
{
    qtest::Driver d;
    CManyRegisteredWnd w;
    ASSERT_TRUE(w.SubclassWindow(plain_window()));
    for (UINT i = 0; i < 9; ++i)
        g_far[i] = 0xC300 + i;
    for (int round = 0; round < 2; ++round) {
        // The first and the ninth entry are asked, one from each end of the table, so the ones
        // beyond the remembered values are covered too.
        EXPECT_EQ(dispatch(w, 0xC300), "Far0 ");
        EXPECT_EQ(dispatch(w, 0xC308), "Far8 ");
        EXPECT_EQ(send(w, 0xC300), "Far0 ");
        EXPECT_EQ(send(w, 0xC308), "Far8 ");
    }
    // Only the last entry's variable moves: its old number must fall silent and the new one must
    // be found, both ways.
    g_far[8] = 0xC309;
    EXPECT_EQ(send(w, 0xC308), "-");
    EXPECT_EQ(dispatch(w, 0xC308), "-");
    EXPECT_EQ(dispatch(w, 0xC309), "Far8 ");
    EXPECT_EQ(send(w, 0xC309), "Far8 ");
    // Entries 0 and 8 now hold the same number, and the earlier one in the table wins. Once entry
    // 0 moves back, 0xC309 must go to entry 8 again.
    g_far[0] = 0xC309;
    EXPECT_EQ(send(w, 0xC309), "Far0 ");
    EXPECT_EQ(dispatch(w, 0xC309), "Far0 ");
    g_far[0] = 0xC300;
    EXPECT_EQ(send(w, 0xC300), "Far0 ");
    EXPECT_EQ(dispatch(w, 0xC309), "Far8 ");
    for (UINT& v : g_far)
        v = 0;
    w.DestroyWindow();
}

TEST(MessageMap, EveryMessageNumberAndCommandKeepsItsOwnAnswer)
{
    // More keys than the lookup cache has room for, and keys that agree in their low bits, asked
    // in two rounds: no answer may stand in for another's.
    CDerivedWnd w;
    HWND control = reinterpret_cast<HWND>(0x10);
    std::vector<std::pair<UINT, WPARAM>> keys;
    for (UINT m = WM_USER; m < WM_USER + 300; ++m)
        keys.emplace_back(m, 0);
    // The low sixteen bits equal WM_PAINT twice, then WM_TEST_ONE and WM_TEST_TWO, for example
    // 0x1000F and 0x0F. All four must go unanswered, so the full number has to be compared.
    for (UINT m : {0x1000Fu, 0x1000Fu + 0x10000u, 0x10000u + WM_TEST_ONE, 0xFFFF0000u + WM_TEST_TWO})
        keys.emplace_back(m, 0);
    for (UINT id = 1; id < 100; ++id)
        for (UINT code : {static_cast<UINT>(BN_CLICKED), static_cast<UINT>(EN_CHANGE), 0x800Au})
            keys.emplace_back(WM_COMMAND, MAKEWPARAM(id, code));
    // Every code from 1 to 0x400 on control 10; only EN_CHANGE among them has an entry.
    for (UINT code = 1; code <= 0x400; ++code)
        keys.emplace_back(WM_COMMAND, MAKEWPARAM(10, code));
    keys.emplace_back(WM_PAINT, 0);
    // States the answers apart from the maps, so a new entry in either class that matches one of
    // the keys needs a line here as well.
    auto expected = [](UINT m, WPARAM wp) -> std::string {
        if (m == WM_PAINT)
            return "Base::OnPaint ";
        if (m == WM_TEST_ONE)
            return "Derived::One ";
        if (m == WM_TEST_TWO)
            return "Base::Two ";
        if (m != WM_COMMAND)
            return "-";
        if (wp == MAKEWPARAM(10, BN_CLICKED))
            return "Base::Ten ";
        if (wp == MAKEWPARAM(10, EN_CHANGE))
            return "Base::TenChanged ";
        if (wp == MAKEWPARAM(11, BN_CLICKED))
            return "Derived::Eleven ";
        return "-";
    };
    for (int round = 0; round < 3; ++round) {
        for (const auto& [m, wp] : keys) {
            // A nonzero notification code is sent with a control handle; code 0 goes without one
            // and is treated as a command.
            LPARAM lp = (m == WM_COMMAND && HIWORD(wp)) ? reinterpret_cast<LPARAM>(control) : 0;
            EXPECT_EQ(dispatch(w, m, wp, lp), expected(m, wp))
                << "round " << round << std::hex << " message 0x" << m << " wParam 0x" << wp;
        }
    }
    // Command ids beyond sixteen bits, straight to the map.
    for (UINT id : {10u, 0x1000Au, 0xFFFF000Au}) {
        g_trace.clear();
        // CN_COMMAND equals BN_CLICKED, so id 10 reaches OnTen. The other two ids have 10 in their
        // low sixteen bits and must not be cut down to it.
        BOOL handled = w.OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
        EXPECT_EQ(handled != FALSE, id == 10u) << std::hex << id;
    }
}
