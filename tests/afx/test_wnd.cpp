// CWnd objects that go away inside one of their own handlers.
#include <gtest/gtest.h>

#include <afxwin.h>

#include <utility>
#include <vector>

#include "driver.h"

namespace {

#define WM_TEST_GO (WM_USER + 20)

int g_alive = 0;

// A window object that frees itself, as modeless windows do: on its last message, or at once.
class CSelfFreeingWnd : public CWnd {
public:
    enum class Way { DestroyWindow, DeleteThis, DestroyThenThrow };
    explicit CSelfFreeingWnd(Way way) : way_(way) { ++g_alive; }
    ~CSelfFreeingWnd() override { --g_alive; }

    afx_msg LRESULT OnGo(WPARAM, LPARAM)
    {
        switch (way_) {
        case Way::DestroyWindow:
            DestroyWindow();
            break;
        case Way::DeleteThis:
            delete this;
            break;
        case Way::DestroyThenThrow:
            DestroyWindow();
            AfxThrowUserException();
        }
        return 5;
    }

protected:
    void PostNcDestroy() override
    {
        if (way_ != Way::DeleteThis)
            delete this;
    }

private:
    Way way_;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSelfFreeingWnd, CWnd)
    ON_MESSAGE(WM_TEST_GO, OnGo)
END_MESSAGE_MAP()

HWND plain_window()
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "AfxTestPlain";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "AfxTestPlain", "plain", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, wc.hInstance, nullptr);
}

}  // namespace

// Under the sanitizer build any touch of the freed object after its handler fails this test.
TEST(WndLifetime, HandlerThatFreesItsOwnObjectLeavesTheDispatchCleanly)
{
    using Way = CSelfFreeingWnd::Way;
    struct Case {
        Way way;
        const char* name;
        LRESULT result;
    } cases[] = {
        {Way::DestroyWindow, "DestroyWindow, freed on its last message", 5},
        {Way::DeleteThis, "delete this", 5},
        {Way::DestroyThenThrow, "DestroyWindow, then a framework exception", 0},
    };
    // Warm: the object has had a message before and its map has found the handler before, so the
    // dispatch takes its shortest way.
    for (bool warm : {false, true}) {
        for (const Case& c : cases) {
            qtest::Driver d;
            HWND hwnd = plain_window();
            ASSERT_NE(hwnd, nullptr);
            auto* w = new CSelfFreeingWnd(c.way);
            ASSERT_TRUE(w->SubclassWindow(hwnd));
            if (warm)
                ::SendMessageA(hwnd, WM_NULL, 0, 0);
            EXPECT_EQ(::SendMessageA(hwnd, WM_TEST_GO, 0, 0), c.result) << c.name << (warm ? ", warm" : "");
            EXPECT_FALSE(::IsWindow(hwnd)) << c.name;
            EXPECT_EQ(g_alive, 0) << c.name;
            EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr) << c.name;
            d.run_until_idle();
        }
    }
}

namespace {

// Fails before it begins painting.
class CFailingPaintWnd : public CWnd {
public:
    afx_msg void OnPaint() { AfxThrowUserException(); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFailingPaintWnd, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

}  // namespace

// Otherwise the window would be asked to paint again at once, and fail again, for ever.
TEST(WndDispatch, WindowWhosePaintHandlerFailsIsValidated)
{
    qtest::Driver d;
    HWND hwnd = plain_window();
    ASSERT_NE(hwnd, nullptr);
    CFailingPaintWnd w;
    ASSERT_TRUE(w.SubclassWindow(hwnd));
    for (int round = 0; round < 3; ++round) {
        ::InvalidateRect(hwnd, nullptr, FALSE);
        ASSERT_TRUE(::GetUpdateRect(hwnd, nullptr, FALSE));
        EXPECT_EQ(::SendMessageA(hwnd, WM_PAINT, 0, 0), 0) << round;
        EXPECT_FALSE(::GetUpdateRect(hwnd, nullptr, FALSE)) << round;
    }
    w.DestroyWindow();
}

namespace {

#define WM_TEST_OUTER (WM_USER + 21)
#define WM_TEST_INNER (WM_USER + 22)

std::vector<std::pair<UINT, WPARAM>> g_super_heard;

LRESULT CALLBACK recording_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_USER)
        g_super_heard.emplace_back(message, wParam);
    return ::DefWindowProcA(hwnd, message, wParam, lParam);
}

// Hands each message on with Default(), the outer one only after a nested send has been handled.
class CNestingWnd : public CWnd {
public:
    afx_msg LRESULT OnOuter(WPARAM, LPARAM)
    {
        SendMessage(WM_TEST_INNER, 2, 0);
        return Default();
    }
    afx_msg LRESULT OnInner(WPARAM, LPARAM) { return Default(); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CNestingWnd, CWnd)
    ON_MESSAGE(WM_TEST_OUTER, OnOuter)
    ON_MESSAGE(WM_TEST_INNER, OnInner)
END_MESSAGE_MAP()

}  // namespace

TEST(WndDispatch, DefaultPassesOnTheMessageOfItsOwnHandlerAfterANestedSend)
{
    qtest::Driver d;
    WNDCLASSA wc{};
    wc.lpfnWndProc = recording_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "AfxTestRecording";
    RegisterClassA(&wc);
    HWND hwnd =
        CreateWindowExA(0, "AfxTestRecording", "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(hwnd, nullptr);
    CNestingWnd w;
    ASSERT_TRUE(w.SubclassWindow(hwnd));
    // The second time round the object and both handlers are known already.
    for (int round = 0; round < 2; ++round) {
        g_super_heard.clear();
        ::SendMessageA(hwnd, WM_TEST_OUTER, 1, 0);
        const std::vector<std::pair<UINT, WPARAM>> expected = {{WM_TEST_INNER, 2}, {WM_TEST_OUTER, 1}};
        EXPECT_EQ(g_super_heard, expected) << round;
    }
    w.DestroyWindow();
}

// More windows than the framework remembers recent lookups of: each still finds its own object,
// and a handle's object changes at once with Attach and Detach.
TEST(WndHandleMap, LookupsFollowAttachAndDetachAtOnce)
{
    qtest::Driver d;
    constexpr int kWindows = 40;
    HWND hwnds[kWindows];
    CWnd objects[kWindows];
    for (int i = 0; i < kWindows; ++i) {
        hwnds[i] = plain_window();
        ASSERT_NE(hwnds[i], nullptr);
        ASSERT_TRUE(objects[i].Attach(hwnds[i]));
    }
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kWindows; ++i)
            EXPECT_EQ(CWnd::FromHandlePermanent(hwnds[i]), &objects[i]) << i;
    }
    CWnd other;
    for (int i = 0; i < kWindows; ++i) {
        ASSERT_EQ(CWnd::FromHandlePermanent(hwnds[i]), &objects[i]);
        EXPECT_EQ(objects[i].Detach(), hwnds[i]);
        EXPECT_EQ(CWnd::FromHandlePermanent(hwnds[i]), nullptr) << i;
        CWnd* temporary = CWnd::FromHandle(hwnds[i]);
        EXPECT_NE(temporary, &objects[i]);
        ASSERT_TRUE(other.Attach(hwnds[i]));
        EXPECT_EQ(CWnd::FromHandlePermanent(hwnds[i]), &other) << i;
        EXPECT_EQ(CWnd::FromHandle(hwnds[i]), &other) << i;
        other.Detach();
        ::DestroyWindow(hwnds[i]);
        EXPECT_EQ(CWnd::FromHandlePermanent(hwnds[i]), nullptr) << i;
    }
    d.run_until_idle();
}

namespace {

#define WM_TEST_WHO (WM_USER + 23)

std::vector<const char*> g_heard;

// A base whose own destructor still sends to its window: by then the object is a CBaseWnd, and
// the message goes to the base's map, whatever the derived class's map answered before.
class CBaseWnd : public CWnd {
public:
    ~CBaseWnd() override
    {
        SendMessage(WM_TEST_WHO);
        DestroyWindow();
    }
    afx_msg LRESULT OnWhoBase(WPARAM, LPARAM)
    {
        g_heard.push_back("base");
        return 1;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
    ON_MESSAGE(WM_TEST_WHO, OnWhoBase)
END_MESSAGE_MAP()

class CDerivedWnd : public CBaseWnd {
public:
    afx_msg LRESULT OnWhoDerived(WPARAM, LPARAM)
    {
        g_heard.push_back("derived");
        return 2;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDerivedWnd, CBaseWnd)
    ON_MESSAGE(WM_TEST_WHO, OnWhoDerived)
END_MESSAGE_MAP()

// Overrides of the two steps of the dispatch see every message before the map does.
class COwnWindowProc : public CDerivedWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_TEST_WHO)
            g_heard.push_back("WindowProc");
        return CDerivedWnd::WindowProc(message, wParam, lParam);
    }
};

class COwnOnWndMsg : public CDerivedWnd {
public:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (message == WM_TEST_WHO && wParam == 7) {
            g_heard.push_back("OnWndMsg claims");
            *result = 7;
            return TRUE;
        }
        return CDerivedWnd::OnWndMsg(message, wParam, lParam, result);
    }
};

}  // namespace

TEST(WndDispatch, EachMessageReachesTheMapOfTheObjectsTypeAsItIsNow)
{
    qtest::Driver d;
    g_heard.clear();
    {
        CDerivedWnd w;
        ASSERT_TRUE(w.SubclassWindow(plain_window()));
        EXPECT_EQ(w.SendMessage(WM_TEST_WHO), 2);
        EXPECT_EQ(w.SendMessage(WM_TEST_WHO), 2);
    }
    const std::vector<const char*> expected = {"derived", "derived", "base"};
    EXPECT_EQ(g_heard, expected);
    d.run_until_idle();
}

TEST(WndDispatch, OverridesOfWindowProcAndOnWndMsgAreCalled)
{
    qtest::Driver d;
    g_heard.clear();
    {
        COwnWindowProc w;
        ASSERT_TRUE(w.SubclassWindow(plain_window()));
        EXPECT_EQ(w.SendMessage(WM_TEST_WHO), 2);
        w.DestroyWindow();
    }
    {
        COwnOnWndMsg w;
        ASSERT_TRUE(w.SubclassWindow(plain_window()));
        EXPECT_EQ(w.SendMessage(WM_TEST_WHO, 7), 7);
        EXPECT_EQ(w.SendMessage(WM_TEST_WHO, 1), 2);
        w.DestroyWindow();
    }
    const std::vector<const char*> expected = {"WindowProc", "derived", "OnWndMsg claims", "derived"};
    EXPECT_EQ(g_heard, expected);
    d.run_until_idle();
}

namespace {

std::vector<const char*> g_routed;

// A map that handles a command and the window's last message, which the dispatch must see to
// itself however often their handlers have been found before.
class CRoutedWnd : public CWnd {
public:
    afx_msg void OnCommandZero() { g_routed.push_back("command"); }
    afx_msg LRESULT OnLast(WPARAM, LPARAM)
    {
        g_routed.push_back("last");
        return 0;
    }

protected:
    void PostNcDestroy() override { g_routed.push_back("detached"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CRoutedWnd, CWnd)
    ON_COMMAND(0, OnCommandZero)
    ON_MESSAGE(WM_NCDESTROY, OnLast)
END_MESSAGE_MAP()

}  // namespace

TEST(WndDispatch, CommandsAndTheLastMessageAreRoutedEvenWhenTheirHandlersAreKnown)
{
    qtest::Driver d;
    g_routed.clear();
    std::vector<const char*> expected;
    for (int round = 0; round < 3; ++round) {
        CRoutedWnd w;
        ASSERT_TRUE(w.SubclassWindow(plain_window()));
        w.SendMessage(WM_NULL);  // any other message first, so that the object is known
        // A handled command answers 1, whatever its handler returned.
        EXPECT_EQ(w.SendMessage(WM_COMMAND, 0, 0), 1) << "round " << round;
        EXPECT_EQ(w.SendMessage(WM_COMMAND, 0, 0), 1) << "round " << round;
        w.DestroyWindow();
        EXPECT_EQ(w.m_hWnd, nullptr) << "round " << round;
        expected.insert(expected.end(), {"command", "command", "last", "detached"});
    }
    EXPECT_EQ(g_routed, expected);
    d.run_until_idle();
}
