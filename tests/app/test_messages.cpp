// The dialog's two registered messages and the four handlers behind its push buttons, driven
// headless through the real dialog and the program's own application object.
#include <cctype>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "dialog_harness.h"
#include "QuorvelMessages.h"
#include "message/foreign.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QUORVEL_ASAN 1
#endif

namespace {

using qtest::QuorvelDialog;

// What the controls and the dialog are asked to do during a click, in the order asked: the
// load's reads of the edits, the dialog's own send of the second message and its return, and
// inside it the tick of 1005 and the writes of the fields.
struct Spy {
    std::vector<std::string> trace;
    std::map<HWND, WNDPROC> procs;
    HWND dialog = nullptr;
    int sends = 0;
    // When 0 or more: the next click of 1002, as the dialog receives it, arms the failure of the
    // allocation after this many.
    int fail_on_click_after = -1;
    // When set: once the receiver's tick of 1005 is done, the next allocation fails, which is
    // the receiver's copy of the text.
    bool fail_after_tick = false;
};
Spy* g_spy = nullptr;

LRESULT CALLBACK spy_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Spy& s = *g_spy;
    const std::string id = std::to_string(::GetDlgCtrlID(hwnd));
    if (msg == WM_GETTEXT && s.sends == 0)
        s.trace.push_back("read " + id);
    if (msg == WM_SETTEXT && s.sends > 0)
        s.trace.push_back("write " + id);
    if (msg == BM_SETCHECK)
        s.trace.push_back("tick " + id);
    if (msg == WM_COMMAND && wParam == MAKEWPARAM(IDC_BTN_CALL_MSG_PARAMS, BN_CLICKED) && s.fail_on_click_after >= 0) {
        afx::testing::fail_allocation_after(s.fail_on_click_after);
        s.fail_on_click_after = -1;
    }
    const bool send = msg == UWM_CALL_MSG_WITH_PARAMETERS && hwnd == s.dialog;
    if (send) {
        s.trace.push_back("send");
        ++s.sends;
    }
    LRESULT result = ::CallWindowProcA(s.procs.at(hwnd), hwnd, msg, wParam, lParam);
    if (msg == BM_SETCHECK && s.fail_after_tick) {
        s.fail_after_tick = false;
        afx::testing::fail_next_allocations(1);
    }
    if (send) {
        --s.sends;
        s.trace.push_back("returned");
#ifdef QUORVEL_ASAN
        // Freed memory stays poisoned in the sanitizer's quarantine.
        EXPECT_TRUE(__asan_address_is_poisoned(reinterpret_cast<void*>(wParam)));
        EXPECT_TRUE(__asan_address_is_poisoned(reinterpret_cast<void*>(lParam)));
#endif
    }
    return result;
}

class SpiedDialog : public QuorvelDialog {
protected:
    SpiedDialog() { g_spy = &spy; }
    ~SpiedDialog() override { g_spy = nullptr; }
    void watch(HWND hwnd)
    {
        spy.procs[hwnd] = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&spy_proc)));
    }
    void watch_all()
    {
        spy.dialog = dlg.m_hWnd;
        watch(dlg.m_hWnd);
        for (int id : {IDC_EDIT_WPARAM, IDC_EDIT_LPARAM, IDC_EDIT_IN_WPARAM, IDC_EDIT_IN_LPARAM,
                       IDC_CHK_MSG_OK, IDC_CHK_PARAMS_MSG_OK})
            watch(item(id));
    }
    Spy spy;
};

TEST_F(QuorvelDialog, CallWindowMessageTicksTheFirstBoxEveryTimeAndEnablesIt)
{
    d.then([&] {
        click(IDC_BTN_CALL_MSG);
        EXPECT_TRUE(checked(IDC_CHK_MSG_OK));
        click(IDC_BTN_CALL_MSG);
        EXPECT_TRUE(checked(IDC_CHK_MSG_OK)) << "a second click keeps it ticked";
        click(IDC_CHK_MSG_OK);
        ASSERT_FALSE(checked(IDC_CHK_MSG_OK)) << "the user clears it";
        click(IDC_BTN_CALL_MSG);
        EXPECT_TRUE(checked(IDC_CHK_MSG_OK)) << "and the next click ticks it again";

        ::SendMessageA(item(IDC_CHK_MSG_OK), BM_SETCHECK, BST_UNCHECKED, 0);
        ::EnableWindow(item(IDC_CHK_MSG_OK), FALSE);
        click(IDC_BTN_CALL_MSG);
        EXPECT_TRUE(::IsWindowEnabled(item(IDC_CHK_MSG_OK)));
        EXPECT_TRUE(checked(IDC_CHK_MSG_OK));

        EXPECT_FALSE(checked(IDC_CHK_PARAMS_MSG_OK));
        EXPECT_EQ(text(IDC_EDIT_IN_WPARAM), "0");
        d.key(VK_ESCAPE);
    });
    EXPECT_EQ(run(), IDCANCEL);
    EXPECT_TRUE(afx::testing::message_boxes().empty());
}

// Printable characters, per-cent signs among them, so that a cut or a shift shows.
std::string long_text(std::size_t n)
{
    std::string s(n, ' ');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('%' + i % 90);
    return s;
}

struct Carried {
    const char* wparam;        // typed into 1003
    std::string lparam;        // set into 1004
    const char* in_wparam;     // what 1006 and 1003 show afterwards
    const char* in_before = "0";   // what the user left in 1006 and 1007 before the click
    const char* in_lparam_before = "";
};

void PrintTo(const Carried& c, std::ostream* os)
{
    *os << '"' << c.wparam << "\" and " << (c.lparam.size() > 20 ? std::to_string(c.lparam.size()) + " characters"
                                                                  : '"' + c.lparam + '"');
}

class QuorvelCarries : public QuorvelDialog, public ::testing::WithParamInterface<Carried> {};

TEST_P(QuorvelCarries, TheSecondButtonCarriesBothFieldsIntoTheIncomingOnes)
{
    const Carried& c = GetParam();
    d.then([&] {
        set(IDC_EDIT_WPARAM, c.wparam);
        ::SendMessageA(item(IDC_EDIT_LPARAM), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.lparam.c_str()));
        set(IDC_EDIT_IN_WPARAM, c.in_before);
        set(IDC_EDIT_IN_LPARAM, c.in_lparam_before);
        ASSERT_EQ(text(IDC_EDIT_LPARAM).size(), c.lparam.size());
        click(IDC_BTN_CALL_MSG_PARAMS);

        EXPECT_TRUE(checked(IDC_CHK_PARAMS_MSG_OK));
        EXPECT_FALSE(checked(IDC_CHK_MSG_OK));
        EXPECT_EQ(text(IDC_EDIT_IN_WPARAM), c.in_wparam);
        EXPECT_EQ(text(IDC_EDIT_WPARAM), c.in_wparam);
        EXPECT_TRUE(text(IDC_EDIT_IN_LPARAM) == c.lparam) << "1007 holds " << text(IDC_EDIT_IN_LPARAM).size()
                                                          << " characters of " << c.lparam.size();
        EXPECT_TRUE(text(IDC_EDIT_LPARAM) == c.lparam) << "the outgoing text stays";
        EXPECT_EQ(std::to_string(dlg.m_nInWParam), c.in_wparam);
        EXPECT_TRUE(dlg.m_strInLParam.str() == c.lparam);
        d.key(VK_ESCAPE);
    });
    EXPECT_EQ(run(), IDCANCEL);
    EXPECT_TRUE(afx::testing::message_boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, QuorvelCarries,
    ::testing::Values(Carried{"12", "hello", "12"}, Carried{"-5", "", "-5"}, Carried{"007", "x", "7"},
                      Carried{"  42  ", "forty-two", "42", "99", "typed over"},
                      Carried{"2147483648", "wraps", "-2147483648"},
                      Carried{"-2147483649", "wraps", "2147483647"},
                      Carried{"1", "100% %s %d", "1", "0", "%n%n%n"},
                      Carried{"3", long_text(100000), "3"}));

struct Rejected {
    int field;          // the field that holds letters
    const char* text;
    const char* good;   // accepted by an earlier click; null for the first attempt
    const char* shown;  // what 1003 and 1006 show afterwards
};

void PrintTo(const Rejected& c, std::ostream* os)
{
    *os << '"' << c.text << "\" in " << c.field << (c.good ? " after a good click" : "");
}

class QuorvelCarriesAfterRejecting : public QuorvelDialog, public ::testing::WithParamInterface<Rejected> {};

TEST_P(QuorvelCarriesAfterRejecting, TheMessageComesFirstThenTheLastGoodValueAndTheNewTextArrive)
{
    const Rejected& c = GetParam();
    d.then([&] {
        if (c.good) {
            set(IDC_EDIT_WPARAM, c.good);
            click(IDC_BTN_CALL_MSG_PARAMS);
            ::SendMessageA(item(IDC_CHK_PARAMS_MSG_OK), BM_SETCHECK, BST_UNCHECKED, 0);
        }
        set(IDC_EDIT_LPARAM, "hello");
        set(c.field, c.text);
        d.click(item(IDC_BTN_CALL_MSG_PARAMS), 5, 5);
    });
    d.then([&] {
        ASSERT_EQ(afx::testing::message_boxes().size(), 1u);
        EXPECT_EQ(afx::testing::message_boxes()[0].text, "Please enter an integer.");
        EXPECT_FALSE(checked(IDC_CHK_PARAMS_MSG_OK)) << "nothing is sent while the box is up";
        d.key(VK_RETURN);
    });
    d.then([&] {
        EXPECT_TRUE(checked(IDC_CHK_PARAMS_MSG_OK));
        EXPECT_EQ(text(IDC_EDIT_WPARAM), c.shown);
        EXPECT_EQ(text(IDC_EDIT_IN_WPARAM), c.shown);
        EXPECT_EQ(text(IDC_EDIT_IN_LPARAM), "hello");
        d.key(VK_ESCAPE);
    });
    EXPECT_EQ(run(), IDCANCEL);
}

INSTANTIATE_TEST_SUITE_P(Fields, QuorvelCarriesAfterRejecting,
                         ::testing::Values(Rejected{IDC_EDIT_WPARAM, "", nullptr, "0"},
                                           Rejected{IDC_EDIT_WPARAM, "abc", nullptr, "0"},
                                           Rejected{IDC_EDIT_WPARAM, "abc", "12", "12"},
                                           Rejected{IDC_EDIT_IN_WPARAM, "abc", "5", "5"}));

TEST_F(SpiedDialog, OneClickLoadsTheFieldsInOrderThenTheSendReturnsAfterTheReceiverIsDone)
{
    d.then([&] {
        set(IDC_EDIT_WPARAM, "12");
        set(IDC_EDIT_LPARAM, "hello");
        watch_all();
        click(IDC_BTN_CALL_MSG_PARAMS);
        EXPECT_EQ(spy.trace, (std::vector<std::string>{"read 1004", "read 1003", "read 1006", "read 1007", "send",
                                                       "tick 1005", "write 1006", "write 1007", "returned"}));
        d.key(VK_ESCAPE);
    });
    EXPECT_EQ(run(), IDCANCEL);
}

TEST_F(QuorvelDialog, TenThousandClicksLeaveNoPayloadBehind)
{
    d.then([&] {
        const std::size_t growth = heap_growth_of_clicks(10000);
        // A payload left behind costs at least 16 bytes a click, 160 KB in all.
        EXPECT_LT(growth, 16u * 1024) << "grew by " << growth << " bytes";
        EXPECT_TRUE(checked(IDC_CHK_PARAMS_MSG_OK));
        EXPECT_EQ(text(IDC_EDIT_IN_LPARAM), "odd") << "the last click carried the last text";
        d.key(VK_ESCAPE);
    });
    EXPECT_EQ(run(), IDCANCEL);
}

class QuorvelOutOfMemory : public SpiedDialog, public ::testing::WithParamInterface<int> {};

TEST_P(QuorvelOutOfMemory, AtEitherAllocationOfAClickNothingChangesAndTheNextClickWorks)
{
    const int spared = GetParam();  // allocations of the click that succeed before the failing one
    d.then([&] {
        // An earlier click: every field, member and box has a value of its own to keep.
        set(IDC_EDIT_WPARAM, "12");
        set(IDC_EDIT_LPARAM, "hello");
        click(IDC_BTN_CALL_MSG_PARAMS);
        click(IDC_CHK_PARAMS_MSG_OK);
        ASSERT_FALSE(checked(IDC_CHK_PARAMS_MSG_OK));

        set(IDC_EDIT_WPARAM, "34");
        set(IDC_EDIT_LPARAM, "changed");
        watch_all();
        spy.fail_on_click_after = spared;
        d.click(item(IDC_BTN_CALL_MSG_PARAMS), 5, 5);
    });
    auto unchanged = [&] {
        EXPECT_EQ(spy.trace, std::vector<std::string>{}) << "no field was read, nothing was sent";
        EXPECT_FALSE(checked(IDC_CHK_PARAMS_MSG_OK));
        EXPECT_EQ(text(IDC_EDIT_WPARAM), "34");
        EXPECT_EQ(text(IDC_EDIT_LPARAM), "changed");
        EXPECT_EQ(text(IDC_EDIT_IN_WPARAM), "12");
        EXPECT_EQ(text(IDC_EDIT_IN_LPARAM), "hello");
        EXPECT_EQ(dlg.m_nWParam, 12);
        EXPECT_EQ(dlg.m_strLParam, "hello");
        EXPECT_EQ(dlg.m_nInWParam, 12);
        EXPECT_EQ(dlg.m_strInLParam, "hello");
        spy.trace.clear();  // the reads just above
    };
    d.then([&] {
        ASSERT_EQ(afx::testing::message_boxes().size(), 1u);
        const auto& box = afx::testing::message_boxes()[0];
        EXPECT_EQ(box.text, "Out of memory.");
        EXPECT_EQ(box.caption, theApp.m_pszAppName);
        EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
        EXPECT_TRUE(box.type & MB_SYSTEMMODAL) << std::hex << box.type;
        unchanged();
        d.key(VK_RETURN);
    });
    d.then([&] {
        EXPECT_EQ(qtest::Driver::active(), dlg.m_hWnd) << "the dialog goes on";
        unchanged();
        click(IDC_BTN_CALL_MSG_PARAMS);
        EXPECT_TRUE(checked(IDC_CHK_PARAMS_MSG_OK));
        EXPECT_EQ(text(IDC_EDIT_IN_WPARAM), "34");
        EXPECT_EQ(text(IDC_EDIT_IN_LPARAM), "changed");
        d.key(VK_ESCAPE);
    });
    EXPECT_EQ(run(), IDCANCEL);
    EXPECT_EQ(afx::testing::message_boxes().size(), 1u);
}

TEST_F(SpiedDialog, OutOfMemoryInTheReceiverAfterItClaimedThePayloadLeavesNothingBehind)
{
    // Longer than any text a string keeps without the free store, so the receiver's copy of it
    // has to allocate.
    const std::string long_text(64, 'x');
    std::size_t before = 0;
    // One click whose receiver runs out of memory right after its tick, and the box it brings.
    auto failing_click = [&] {
        d.then([&] {
            spy.fail_after_tick = true;
            d.click(item(IDC_BTN_CALL_MSG_PARAMS), 5, 5);
        });
        d.then([&] {
            EXPECT_FALSE(spy.fail_after_tick) << "the receiver ran up to its tick";
            ASSERT_EQ(afx::testing::message_boxes().size(), 1u);
            EXPECT_EQ(afx::testing::message_boxes()[0].text, "Out of memory.");
            afx::testing::clear_records();
            d.key(VK_RETURN);
        });
    };
    d.then([&] {
        set(IDC_EDIT_WPARAM, "12");
        set(IDC_EDIT_LPARAM, long_text.c_str());
        watch_all();
    });
    // The first boxes grow what the platform keeps for good (tables, caches); after them a cycle
    // costs nothing.
    failing_click();
    failing_click();
    failing_click();
    d.then([&] { before = qtest::heap_bytes_in_use(); });
    failing_click();
    d.then([&] {
        const std::size_t after = qtest::heap_bytes_in_use();
        // A payload left behind holds the integer, the string and its 64-byte text.
        EXPECT_LT(after, before + 64) << "grew by " << (after - before) << " bytes";
        click(IDC_BTN_CALL_MSG_PARAMS);
        EXPECT_EQ(text(IDC_EDIT_IN_LPARAM), long_text) << "the next click works";
        d.key(VK_ESCAPE);
    });
    EXPECT_EQ(run(), IDCANCEL);
}

INSTANTIATE_TEST_SUITE_P(Allocations, QuorvelOutOfMemory, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "TheInteger" : "TheString"; });

struct Stray {
    const char* what;
    const UINT* message;
    enum { Posted, Sent, FromElsewhere } way;
    WPARAM wParam;
    LPARAM lParam;
    bool ticks_first_box;
};

void PrintTo(const Stray& c, std::ostream* os)
{
    *os << c.what;
}

class QuorvelStrayMessages : public QuorvelDialog, public ::testing::WithParamInterface<Stray> {};

TEST_P(QuorvelStrayMessages, OnlyTheFirstMessageActsOnParametersItDoesNotRead)
{
    const Stray& c = GetParam();
    d.then([&] {
        set(IDC_EDIT_WPARAM, "12");
        set(IDC_EDIT_LPARAM, "hello");
        LRESULT result = -1;
        switch (c.way) {
        case Stray::Posted:
            ASSERT_TRUE(::PostMessageA(dlg.m_hWnd, *c.message, c.wParam, c.lParam));
            result = 0;
            break;
        case Stray::Sent: result = ::SendMessageA(dlg.m_hWnd, *c.message, c.wParam, c.lParam); break;
        case Stray::FromElsewhere:
            result = win32::deliver_from_other_process(dlg.m_hWnd, *c.message, c.wParam, c.lParam);
            break;
        }
        d.run_until_idle();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(checked(IDC_CHK_MSG_OK), c.ticks_first_box);
        EXPECT_FALSE(checked(IDC_CHK_PARAMS_MSG_OK));
        EXPECT_EQ(text(IDC_EDIT_IN_WPARAM), "0");
        EXPECT_EQ(text(IDC_EDIT_IN_LPARAM), "");
        EXPECT_EQ(text(IDC_EDIT_WPARAM), "12") << "no field is written";
        EXPECT_EQ(dlg.m_nInWParam, 0);
        EXPECT_EQ(dlg.m_strInLParam, "");
        d.key(VK_ESCAPE);
    });
    EXPECT_EQ(run(), IDCANCEL);
    EXPECT_TRUE(afx::testing::message_boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, QuorvelStrayMessages,
    ::testing::Values(Stray{"posted junk", &UWM_CALL_MSG_WITH_PARAMETERS, Stray::Posted, 1, 0xdeadbeef, false},
                      Stray{"sent junk", &UWM_CALL_MSG_WITH_PARAMETERS, Stray::Sent, 1, 0xdeadbeef, false},
                      Stray{"sent nulls", &UWM_CALL_MSG_WITH_PARAMETERS, Stray::Sent, 0, 0, false},
                      Stray{"junk from elsewhere", &UWM_CALL_MSG_WITH_PARAMETERS, Stray::FromElsewhere, 1,
                            0xdeadbeef, false},
                      Stray{"posted", &UWM_ON_CLICK_SHOW_BUTTON, Stray::Posted, 7, 0xdeadbeef, true},
                      Stray{"sent", &UWM_ON_CLICK_SHOW_BUTTON, Stray::Sent, 1, 0xdeadbeef, true},
                      Stray{"from elsewhere", &UWM_ON_CLICK_SHOW_BUTTON, Stray::FromElsewhere, 0, 0, true}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name + (info.param.message == &UWM_ON_CLICK_SHOW_BUTTON ? "_first" : "_second");
    });

TEST_F(QuorvelDialog, ObjectsThatTheDialogIsNotSendingAreNeitherReadNorFreed)
{
    auto number = std::make_unique<LONG>(99);
    auto text_object = std::make_unique<CString>("stray");
    d.then([&] {
        EXPECT_EQ(dlg.SendMessage(UWM_CALL_MSG_WITH_PARAMETERS, reinterpret_cast<WPARAM>(number.get()),
                                  reinterpret_cast<LPARAM>(text_object.get())),
                  0);
        EXPECT_FALSE(checked(IDC_CHK_PARAMS_MSG_OK));
        EXPECT_EQ(text(IDC_EDIT_IN_WPARAM), "0");
        EXPECT_EQ(text(IDC_EDIT_IN_LPARAM), "");
        d.key(VK_ESCAPE);
    });
    EXPECT_EQ(run(), IDCANCEL);
    // Still ours: freed here, once.
    EXPECT_EQ(*number, 99);
    EXPECT_EQ(*text_object, "stray");
}

TEST_F(QuorvelDialog, AClickOfTheSecondButtonFromElsewhereStillDeliversTheDialogsOwnPayload)
{
    d.then([&] {
        set(IDC_EDIT_WPARAM, "12");
        set(IDC_EDIT_LPARAM, "hello");
        EXPECT_EQ(win32::deliver_from_other_process(item(IDC_BTN_CALL_MSG_PARAMS), BM_CLICK, 0, 0), 0);
        d.run_until_idle();
        EXPECT_TRUE(checked(IDC_CHK_PARAMS_MSG_OK));
        EXPECT_EQ(text(IDC_EDIT_IN_WPARAM), "12");
        EXPECT_EQ(text(IDC_EDIT_IN_LPARAM), "hello");
        d.key(VK_ESCAPE);
    });
    EXPECT_EQ(run(), IDCANCEL);
}

}  // namespace
