// The classic look of a whole dialog: every control kind in its usual states, painted headless
// at 96 and at 192 DPI. With QUORVEL_SAMPLE_DIR set, the pictures are written there as PNGs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dialog_fixture.h"

namespace {

enum : int { idPush = 100, idDefault, idChecked, idUnchecked, idDisabledBox, idEdit, idDisabledEdit, idGroup, idText };

std::vector<BYTE> sample_template()
{
    auto t = qtest::dialog_template(230, 120);
    using qtest::kButton, qtest::kEdit, qtest::kStatic, qtest::kChild;
    t.item(kButton, "", "Push button", idPush, kChild | WS_TABSTOP | BS_PUSHBUTTON, 7, 7, 70, 15);
    t.item(kButton, "", "Default", idDefault, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 84, 7, 60, 15);
    t.item(kButton, "", "Checked box", idChecked, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 7, 30, 90, 10);
    t.item(kButton, "", "Unchecked box", idUnchecked, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 7, 43, 90, 10);
    t.item(kButton, "", "Disabled box", idDisabledBox, kChild | WS_DISABLED | BS_AUTOCHECKBOX, 7, 56, 90, 10);
    t.item(kEdit, "", "Selected text", idEdit, kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 110, 30, 110, 12);
    t.item(kEdit, "", "Disabled", idDisabledEdit, kChild | WS_DISABLED | WS_BORDER | ES_AUTOHSCROLL, 110, 46, 110, 12);
    t.item(kButton, "", "Group box", idGroup, kChild | BS_GROUPBOX, 7, 70, 216, 43);
    t.item(kStatic, "", "Static text wraps at the edge of its rectangle, word by word, as a label does.", idText,
           kChild | SS_LEFT, 14, 82, 200, 24);
    return t.bytes();
}

struct Look {
    HWND dlg = nullptr;
    RECT client{};
};

Look open_sample(qtest::Driver& d, const std::vector<BYTE>& bytes)
{
    Look look;
    look.dlg = CreateDialogIndirectParamA(
        GetModuleHandleA(nullptr), reinterpret_cast<LPCDLGTEMPLATE>(bytes.data()), nullptr,
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    EXPECT_NE(look.dlg, nullptr);
    CheckDlgButton(look.dlg, idChecked, BST_CHECKED);
    SetFocus(GetDlgItem(look.dlg, idEdit));
    SendDlgItemMessageA(look.dlg, idEdit, EM_SETSEL, 0, 8);
    d.run_until_idle();
    GetClientRect(look.dlg, &look.client);
    return look;
}

void save(qtest::Driver& d, HWND dlg, const char* name)
{
    if (const char* dir = std::getenv("QUORVEL_SAMPLE_DIR")) {
        EXPECT_TRUE(d.screenshot(dlg, std::string(dir) + "/" + name));
    }
}

// Counts the pixels darker than the face colour in the left part of a control, `width` wide.
int dark_pixels(qtest::Driver& d, HWND control, int width)
{
    RECT rc{};
    GetClientRect(control, &rc);
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y) {
        for (int x = rc.left; x < rc.left + width && x < rc.right; ++x) {
            const COLORREF c = d.pixel(control, x, y);
            if (c != CLR_INVALID && GetRValue(c) < 100)
                ++n;
        }
    }
    return n;
}

TEST(ClassicLook, SampleDialogShowsEachStateDistinctly)
{
    qtest::Driver d;
    const auto bytes = sample_template();
    Look look = open_sample(d, bytes);
    ASSERT_NE(look.dlg, nullptr);
    save(d, look.dlg, "sample-dialog.png");

    // The dialog face is the button face; the edit field is white where it holds no text.
    EXPECT_EQ(d.pixel(look.dlg, 1, look.client.bottom - 2), GetSysColor(COLOR_BTNFACE));
    HWND edit = GetDlgItem(look.dlg, idEdit);
    RECT er{};
    GetClientRect(edit, &er);
    EXPECT_EQ(d.pixel(edit, er.right - 4, er.bottom / 2), GetSysColor(COLOR_WINDOW));
    // The selected word, and only it, is drawn on the highlight colour in the highlight text
    // colour; the field hides the selection when the focus leaves it.
    // first..last: the columns with pixels in the highlight colour; light: the pixels of the
    // middle row between them bright enough to be the (anti-aliased) highlight text.
    auto highlight_run = [&](int& first, int& last, int& light) {
        first = -1, last = -1, light = 0;
        for (int x = 0; x < er.right; ++x)
            for (int y = 0; y < er.bottom; ++y)
                if (d.pixel(edit, x, y) == GetSysColor(COLOR_HIGHLIGHT)) {
                    first = first < 0 ? x : first;
                    last = x;
                }
        for (int x = first; x >= 0 && x <= last; ++x) {
            const COLORREF c = d.pixel(edit, x, er.bottom / 2);
            light += GetRValue(c) + GetGValue(c) + GetBValue(c) > 3 * 200;
        }
    };
    SIZE word{};
    HDC dc = GetDC(edit);
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(edit, WM_GETFONT, 0, 0)));
    GetTextExtentPoint32A(dc, "Selected", 8, &word);
    ReleaseDC(edit, dc);
    int first = 0, last = 0, light = 0;
    highlight_run(first, last, light);
    ASSERT_GE(first, 0) << "no highlight";
    EXPECT_NEAR(last - first + 1, word.cx, 2);
    EXPECT_GT(light, 0) << "the selected letters are drawn in the highlight text colour";
    SetFocus(GetDlgItem(look.dlg, idPush));
    d.run_until_idle();
    highlight_run(first, last, light);
    EXPECT_EQ(first, -1) << "the selection is hidden without the focus";
    SetFocus(edit);
    d.run_until_idle();
    // A ticked box has more dark pixels than the same box unticked; the disabled box and its
    // text are grey, so it has fewer than an enabled one.
    const int box = 16;
    EXPECT_GT(dark_pixels(d, GetDlgItem(look.dlg, idChecked), box),
              dark_pixels(d, GetDlgItem(look.dlg, idUnchecked), box) + 10);
    EXPECT_LT(dark_pixels(d, GetDlgItem(look.dlg, idDisabledBox), 1000),
              dark_pixels(d, GetDlgItem(look.dlg, idUnchecked), 1000) / 2);
    DestroyWindow(look.dlg);
}

// Pixels of the edit's column x, from top to top + height, that are exactly `colour`.
int column_pixels(qtest::Driver& d, HWND edit, int x, int top, int height, COLORREF colour)
{
    int n = 0;
    for (int y = top; y < top + height; ++y)
        n += d.pixel(edit, x, y) == colour;
    return n;
}

TEST(ClassicLook, TypedTextLeavesTheCaretBehindItOnlyWhileTheFieldHasTheFocus)
{
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        qtest::Driver d;
        d.display().set_dpi(dpi);
        const auto bytes = sample_template();
        Look look = open_sample(d, bytes);
        ASSERT_NE(look.dlg, nullptr);
        HWND edit = GetDlgItem(look.dlg, idEdit);
        SetWindowTextA(edit, "");
        d.run_until_idle();
        POINT empty{};
        ASSERT_TRUE(GetCaretPos(&empty));

        d.type("Hello");
        d.run_until_idle();
        char typed[16] = {};
        GetWindowTextA(edit, typed, sizeof typed);
        ASSERT_STREQ(typed, "Hello");
        POINT caret{};
        ASSERT_TRUE(GetCaretPos(&caret));
        EXPECT_GT(caret.x, empty.x + 4 * dpi / 96 * 5) << "the caret moves past five letters";
        // The input method is told where the caret went, to put its candidates beside it.
        RECT er{};
        GetWindowRect(edit, &er);
        POINT in_surface{er.left, er.top};
        ScreenToClient(look.dlg, &in_surface);
        const display::HeadlessSurface* surface = d.surface_state(look.dlg);
        ASSERT_NE(surface, nullptr);
        EXPECT_TRUE(surface->text_input);
        EXPECT_EQ(surface->caret.x, in_surface.x + caret.x);
        EXPECT_EQ(surface->caret.y, in_surface.y + caret.y);

        // The caret is the white field inverted, as wide as the DPI makes a pixel, a text line
        // high; hiding it gives the white back.
        TEXTMETRICA tm{};
        HDC dc = GetDC(edit);
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(edit, WM_GETFONT, 0, 0)));
        GetTextMetricsA(dc, &tm);
        ReleaseDC(edit, dc);
        const int width = dpi / 96;
        const COLORREF white = GetSysColor(COLOR_WINDOW), inverted = white ^ 0x00FFFFFF;
        for (int i = 0; i < width; ++i)
            EXPECT_GE(column_pixels(d, edit, caret.x + i, caret.y, tm.tmHeight, inverted), tm.tmHeight - 2) << i;
        EXPECT_EQ(column_pixels(d, edit, caret.x + width, caret.y, tm.tmHeight, inverted), 0);
        HideCaret(edit);
        EXPECT_EQ(column_pixels(d, edit, caret.x, caret.y, tm.tmHeight, inverted), 0);
        ShowCaret(edit);
        EXPECT_GE(column_pixels(d, edit, caret.x, caret.y, tm.tmHeight, inverted), tm.tmHeight - 2);

        // Tab takes the focus away: the caret goes with it.
        d.key(VK_TAB);
        d.run_until_idle();
        ASSERT_NE(GetFocus(), edit);
        POINT none{};
        EXPECT_FALSE(GetCaretPos(&none));
        EXPECT_EQ(column_pixels(d, edit, caret.x, caret.y, tm.tmHeight, inverted), 0);
        DestroyWindow(look.dlg);
    }
}

TEST(ClassicLook, TheWholeDialogScalesWithTheDpi)
{
    const auto bytes = sample_template();
    RECT at96{}, at192{};
    {
        qtest::Driver d;
        at96 = open_sample(d, bytes).client;
    }
    {
        qtest::Driver d;
        d.display().set_dpi(192);
        Look look = open_sample(d, bytes);
        at192 = look.client;
        save(d, look.dlg, "sample-dialog-192dpi.png");
        DestroyWindow(look.dlg);
    }
    // Dialog units follow the font's metrics at each size, which round on their own: the
    // whole stays within a few per cent of twice the size.
    EXPECT_NEAR(at192.right, 2 * at96.right, 2 * at96.right / 10);
    EXPECT_NEAR(at192.bottom, 2 * at96.bottom, 2 * at96.bottom / 10);
}

}  // namespace
