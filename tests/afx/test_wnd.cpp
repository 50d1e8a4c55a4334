// CWnd objects that go away inside one of their own handlers.
#include <gtest/gtest.h>

#include <afxwin.h>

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
    for (const Case& c : cases) {
        qtest::Driver d;
        HWND hwnd = plain_window();
        ASSERT_NE(hwnd, nullptr);
        auto* w = new CSelfFreeingWnd(c.way);
        ASSERT_TRUE(w->SubclassWindow(hwnd));
        EXPECT_EQ(::SendMessageA(hwnd, WM_TEST_GO, 0, 0), c.result) << c.name;
        EXPECT_FALSE(::IsWindow(hwnd)) << c.name;
        EXPECT_EQ(g_alive, 0) << c.name;
        EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr) << c.name;
        d.run_until_idle();
    }
}
