// The caret: one per thread, drawn by inverting its rectangle, shown and hidden in pairs.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "dialog_fixture.h"

using namespace qtest;

namespace {

HWND plain_window()
{
    return CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 100, 100, 80, 40, nullptr, nullptr, nullptr,
                           nullptr);
}

// Waits for hwnd's next timer to come due and dispatches it; false if none does for seconds.
bool dispatch_next_timer(HWND hwnd)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    MSG m;
    while (!PeekMessageA(&m, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE)) {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    DispatchMessageA(&m);
    return true;
}

}  // namespace

TEST(Caret, ShowingInvertsItsRectangleAndHidingRestoresIt)
{
    Driver d;
    HWND w = plain_window();
    ASSERT_TRUE(w);
    d.run_until_idle();
    COLORREF before = d.pixel(w, 10, 10);
    ASSERT_TRUE(CreateCaret(w, nullptr, 2, 12));
    ASSERT_TRUE(SetCaretPos(9, 5));
    EXPECT_EQ(d.pixel(w, 10, 10), before);  // created hidden
    ASSERT_TRUE(ShowCaret(w));
    EXPECT_EQ(d.pixel(w, 10, 10), before ^ 0x00FFFFFFu);
    EXPECT_EQ(d.pixel(w, 12, 10), before);  // two pixels wide: 9 and 10
    // Hides nest: two hides need two shows.
    HideCaret(w);
    HideCaret(w);
    EXPECT_EQ(d.pixel(w, 10, 10), before);
    ShowCaret(w);
    EXPECT_EQ(d.pixel(w, 10, 10), before);
    ShowCaret(w);
    EXPECT_EQ(d.pixel(w, 10, 10), before ^ 0x00FFFFFFu);
    // Moving takes the inverted rectangle along.
    SetCaretPos(30, 5);
    EXPECT_EQ(d.pixel(w, 10, 10), before);
    EXPECT_EQ(d.pixel(w, 31, 10), before ^ 0x00FFFFFFu);
    POINT p{};
    EXPECT_TRUE(GetCaretPos(&p));
    EXPECT_EQ(p.x, 30);
    EXPECT_TRUE(DestroyCaret());
    EXPECT_EQ(d.pixel(w, 31, 10), before);
    EXPECT_FALSE(GetCaretPos(&p));
    EXPECT_FALSE(ShowCaret(w));
}

TEST(Caret, BelongsToOneWindowAtATime)
{
    Driver d;
    HWND a = plain_window();
    HWND b = plain_window();
    ASSERT_TRUE(CreateCaret(a, nullptr, 1, 10));
    EXPECT_TRUE(ShowCaret(a));
    EXPECT_FALSE(ShowCaret(b));
    EXPECT_FALSE(HideCaret(b));
    ASSERT_TRUE(CreateCaret(b, nullptr, 1, 10));
    EXPECT_FALSE(HideCaret(a));
    EXPECT_TRUE(ShowCaret(nullptr));
    EXPECT_GT(GetCaretBlinkTime(), 0u);
    DestroyWindow(b);
    EXPECT_FALSE(ShowCaret(nullptr));
    EXPECT_FALSE(SetCaretPos(1, 1));
}

TEST(Caret, BlinksWhileTheEditHasTheFocusAndStopsWithoutIt)
{
    Driver d;
    HWND w = plain_window();
    HWND edit =
        CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 5, 5, 60, 24, w, nullptr, nullptr, nullptr);
    ASSERT_TRUE(edit);
    SetFocus(edit);
    d.run_until_idle();
    POINT p{};
    ASSERT_TRUE(GetCaretPos(&p));
    RECT client{};
    GetClientRect(edit, &client);
    // The pixels of the caret's column that differ from the empty field's middle column.
    auto caret_pixels = [&] {
        int n = 0;
        for (int y = 0; y < client.bottom; ++y)
            n += d.pixel(edit, p.x, y) != d.pixel(edit, client.right / 2, y);
        return n;
    };
    const int shown = caret_pixels();
    EXPECT_GT(shown, 0);
    ASSERT_TRUE(dispatch_next_timer(edit));
    EXPECT_EQ(caret_pixels(), 0) << "the blink hid the caret";
    ASSERT_TRUE(dispatch_next_timer(edit));
    EXPECT_EQ(caret_pixels(), shown) << "the blink showed it again";

    SetFocus(w);
    d.run_until_idle();
    EXPECT_EQ(caret_pixels(), 0);
    // Long enough for a blink still running to come due; run_until_idle dispatches due timers.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * GetCaretBlinkTime()));
    d.run_until_idle();
    EXPECT_EQ(caret_pixels(), 0) << "the caret blinks without the focus";
}
