// The caret: one per thread, drawn by inverting its rectangle, shown and hidden in pairs.
#include <gtest/gtest.h>

#include "dialog_fixture.h"

using namespace qtest;

namespace {

HWND plain_window()
{
    return CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 100, 100, 80, 40, nullptr, nullptr, nullptr,
                           nullptr);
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
