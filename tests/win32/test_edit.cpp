// The single-line Edit control: typing, keys, selection, the clipboard, long texts, the mouse
// and notifications.
#include <gtest/gtest.h>

#include <algorithm>

#include "dialog_fixture.h"

using namespace qtest;

namespace {

struct EditDialog {
    DialogLog log;
    LogScope scope{log};
    HWND dlg = nullptr;

    explicit EditDialog(short width = 150, DWORD style = ES_AUTOHSCROLL)
    {
        auto w = dialog_template(200, 60);
        w.item(kEdit, {}, "", 10, kChild | WS_TABSTOP | WS_BORDER | style, 5, 5, width, 12);
        w.item(kButton, {}, "Other", 11, kChild | WS_TABSTOP, 5, 30, 60, 14);
        dlg = CreateDialogIndirectParamA(nullptr, w.get(), nullptr, logging_dialog_proc, 0);
    }
    HWND edit() const { return GetDlgItem(dlg, 10); }
    std::pair<DWORD, DWORD> sel() const { return edit_selection(edit()); }
    std::string text() const { return Driver::text_of(edit()); }
    int count(int code) const
    {
        return static_cast<int>(std::count(log.commands.begin(), log.commands.end(), std::pair{10, code}));
    }
};

std::string clipboard()
{
    char buf[256] = {};
    q_GetClipboardText(buf, sizeof buf);
    return buf;
}

// One action of a key sequence: a key (with modifiers) or typed text.
struct Act {
    int vk = 0;
    unsigned mods = 0;
    const char* typed = nullptr;
};
Act key(int vk, unsigned mods = 0)
{
    return Act{vk, mods, nullptr};
}
Act type(const char* s)
{
    return Act{0, 0, s};
}
constexpr unsigned kShift = display::ModShift;
constexpr unsigned kCtrl = display::ModCtrl;

}  // namespace

TEST(Edit, KeySequencesEditTextAndSelection)
{
    struct Case {
        const char* what;
        const char* initial;
        int sel_from, sel_to;
        std::vector<Act> acts;
        const char* text;
        DWORD from, to;
    };
    const std::string accents = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
                                "b";  // a é € 😀 b
    // clang-format off
    const Case cases[] = {
        {"typing into an empty field", "", 0, 0, {type("abc")}, "abc", 3, 3},
        {"backspace at the end", "abcd", 4, 4, {key(VK_BACK)}, "abc", 3, 3},
        {"delete at the start", "abcd", 0, 0, {key(VK_DELETE)}, "bcd", 0, 0},
        {"backspace at the start does nothing", "abcd", 0, 0, {key(VK_BACK)}, "abcd", 0, 0},
        {"typing replaces a selection", "abcd", 1, 3, {type("Z")}, "aZd", 2, 2},
        {"backspace removes a selection", "abcd", 1, 3, {key(VK_BACK)}, "ad", 1, 1},
        {"shift+left extends, typing replaces", "abcd", 4, 4, {key(VK_LEFT, kShift), key(VK_LEFT, kShift), type("X")},
         "abX", 3, 3},
        {"home then shift+end selects all", "abcd", 2, 2, {key(VK_HOME), key(VK_END, kShift)}, "abcd", 0, 4},
        {"left and right move the caret", "abcd", 0, 0, {key(VK_RIGHT), key(VK_RIGHT), key(VK_LEFT)}, "abcd", 1, 1},
        {"up and down move as left and right", "abcd", 2, 2, {key(VK_DOWN), key(VK_DOWN), key(VK_UP, kShift)}, "abcd",
         3, 4},
        {"ctrl+left goes to word starts", "one two three", 13, 13, {key(VK_LEFT, kCtrl), key(VK_LEFT, kCtrl)},
         "one two three", 4, 4},
        {"ctrl+right goes to the next word", "one two three", 0, 0, {key(VK_RIGHT, kCtrl), key(VK_RIGHT, kCtrl)},
         "one two three", 8, 8},
        {"ctrl+shift+left selects a word", "one two", 7, 7, {key(VK_LEFT, kCtrl | kShift)}, "one two", 4, 7},
        {"ctrl+a then typing", "abcd", 1, 1, {key('A', kCtrl), type("z")}, "z", 1, 1},
        {"ctrl+a then delete", "abcd", 1, 1, {key('A', kCtrl), key(VK_DELETE)}, "", 0, 0},
        {"multi-byte characters are deleted whole", accents.c_str(), 11, 11, {key(VK_BACK), key(VK_BACK)},
         "a\xC3\xA9\xE2\x82\xAC", 6, 6},
        {"shift+right selects a whole character", accents.c_str(), 1, 1, {key(VK_RIGHT, kShift), type("e")},
         "ae\xE2\x82\xAC\xF0\x9F\x98\x80" "b", 2, 2},
        {"typed text in any script", "", 0, 0, {type("\xD0\x96\xE4\xB8\xAD")}, "\xD0\x96\xE4\xB8\xAD", 5, 5},
        {"ctrl+z takes back a run of typing", "ab", 2, 2, {type("cde"), key('Z', kCtrl)}, "ab", 2, 2},
        {"ctrl+z restores what typing replaced", "abcd", 1, 3, {type("Z"), key('Z', kCtrl)}, "abcd", 1, 3},
        {"ctrl+z restores what a run of typing replaced", "hello", 0, 5, {type("ab"), key('Z', kCtrl)}, "hello", 0,
         5},
        {"ctrl+z restores a run of backspaces", "abcd", 4, 4, {key(VK_BACK), key(VK_BACK), key('Z', kCtrl)}, "abcd",
         2, 4},
        {"a second ctrl+z redoes", "ab", 2, 2, {type("cd"), key('Z', kCtrl), key('Z', kCtrl)}, "abcd", 2, 4},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        EditDialog e;
        SetWindowTextA(e.edit(), c.initial);
        SetFocus(e.edit());
        SendMessageA(e.edit(), EM_SETSEL, c.sel_from, c.sel_to);
        for (const Act& a : c.acts) {
            if (a.typed)
                d.type(a.typed);
            else
                d.key(a.vk, a.mods);
            d.run_until_idle();
        }
        EXPECT_EQ(e.text(), c.text);
        EXPECT_EQ(e.sel(), (std::pair<DWORD, DWORD>{c.from, c.to}));
    }
}

TEST(Edit, ClipboardKeysAndMessages)
{
    struct Case {
        const char* what;
        int sel_from, sel_to;
        const char* clipboard_before;
        Act act;
        UINT msg;  // sent instead of a key when nonzero
        const char* text;
        const char* clipboard_after;
    };
    const Case cases[] = {
        {"ctrl+c copies", 1, 3, "old", key('C', kCtrl), 0, "abcd", "bc"},
        {"ctrl+x cuts", 1, 3, "old", key('X', kCtrl), 0, "ad", "bc"},
        {"ctrl+v pastes at the caret", 2, 2, "XY", key('V', kCtrl), 0, "abXYcd", "XY"},
        {"shift+delete cuts", 0, 2, "old", key(VK_DELETE, kShift), 0, "cd", "ab"},
        {"ctrl+insert copies", 1, 2, "old", key(VK_INSERT, kCtrl), 0, "abcd", "b"},
        {"shift+insert pastes the first line only", 0, 0, "Q\r\nrest", key(VK_INSERT, kShift), 0, "Qabcd", "Q\r\nrest"},
        {"copy of nothing leaves the clipboard", 2, 2, "old", key('C', kCtrl), 0, "abcd", "old"},
        {"WM_CUT", 0, 1, "old", {}, WM_CUT, "bcd", "a"},
        {"WM_COPY", 3, 4, "old", {}, WM_COPY, "abcd", "d"},
        {"WM_PASTE replaces the selection", 0, 4, "new", {}, WM_PASTE, "new", "new"},
        {"WM_CLEAR", 1, 2, "old", {}, WM_CLEAR, "acd", "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        EditDialog e;
        SetWindowTextA(e.edit(), "abcd");
        SetFocus(e.edit());
        SendMessageA(e.edit(), EM_SETSEL, c.sel_from, c.sel_to);
        q_SetClipboardText(c.clipboard_before);
        if (c.msg) {
            SendMessageA(e.edit(), c.msg, 0, 0);
        } else {
            d.key(c.act.vk, c.act.mods);
            d.run_until_idle();
        }
        EXPECT_EQ(e.text(), c.text);
        EXPECT_EQ(clipboard(), c.clipboard_after);
    }
}

TEST(Edit, APasteReadsOnceAndOneThatCannotBeReadChangesNothingButBeeps)
{
    enum class How { Message, CtrlV, ShiftInsert, Middle };
    enum class Source { Text, Empty, Unreadable };
    struct Case {
        const char* what;
        How how;
        Source source;
        const char* text;
        DWORD from, to;  // the selection after
    };
    const Case cases[] = {
        {"WM_PASTE of text", How::Message, Source::Text, "aXYd", 3, 3},
        {"WM_PASTE of what cannot be read", How::Message, Source::Unreadable, "abcd", 1, 3},
        {"ctrl+v of what cannot be read", How::CtrlV, Source::Unreadable, "abcd", 1, 3},
        {"shift+insert of what cannot be read", How::ShiftInsert, Source::Unreadable, "abcd", 1, 3},
        {"ctrl+v of an empty clipboard", How::CtrlV, Source::Empty, "abcd", 1, 3},
        {"middle click with text", How::Middle, Source::Text, "XYabcd", 2, 2},
        {"middle click with what cannot be read", How::Middle, Source::Unreadable, "abcd", 1, 3},
        {"middle click with no selection anywhere", How::Middle, Source::Empty, "abcd", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        EditDialog e;
        SetWindowTextA(e.edit(), "abcd");
        SetFocus(e.edit());
        SendMessageA(e.edit(), EM_SETSEL, 1, 3);
        const bool middle = c.how == How::Middle;
        const std::string offered = c.source == Source::Text ? "XY" : "";
        if (middle)
            d.display().set_primary_selection_text(offered);
        else
            q_SetClipboardText(offered.c_str());
        const bool unreadable = c.source == Source::Unreadable;
        d.display().set_unreadable(unreadable && !middle, unreadable && middle);
        d.run_until_idle();
        e.log.commands.clear();
        const auto before = d.display().counters();
        switch (c.how) {
        case How::Message:
            SendMessageA(e.edit(), WM_PASTE, 0, 0);
            break;
        case How::CtrlV:
            d.key('V', kCtrl);
            break;
        case How::ShiftInsert:
            d.key(VK_INSERT, kShift);
            break;
        case How::Middle:
            d.click(e.edit(), 1, 5, display::ButtonMiddle);
            break;
        }
        d.run_until_idle();
        const auto after = d.display().counters();
        EXPECT_EQ(e.text(), c.text);
        EXPECT_EQ(e.sel(), (std::pair<DWORD, DWORD>{c.from, c.to}));
        EXPECT_EQ(after.beeps - before.beeps, unreadable ? 1 : 0);
        EXPECT_EQ(e.count(EN_CHANGE), c.source == Source::Text ? 1 : 0);
        EXPECT_EQ(after.clipboard_reads - before.clipboard_reads, middle ? 0 : 1) << "read once";
        EXPECT_EQ(after.primary_reads - before.primary_reads, middle ? 1 : 0) << "read once";
    }
}

TEST(Edit, GetClipboardTextSaysWhenTheClipboardCannotBeRead)
{
    Driver d;
    q_SetClipboardText("held");
    d.display().set_unreadable(true, false);
    char buffer[8] = "junk";
    SetLastError(0);
    EXPECT_EQ(q_GetClipboardText(buffer, sizeof buffer), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(d.display().counters().clipboard_reads, 1);
    d.display().set_unreadable(false, false);
    EXPECT_EQ(q_GetClipboardText(buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "held");
}

TEST(Edit, SetSelFollowsThePlatformRules)
{
    struct Case {
        WPARAM start;
        LPARAM end;
        DWORD from, to;
    };
    // Text "a" "é" "cd": bytes 0, 1-2, 3, 4. Positions inside a character go to its start.
    const Case cases[] = {
        {0, -1, 0, 5}, {1, 3, 1, 3}, {3, 1, 1, 3}, {100, 200, 5, 5}, {2, 2, 1, 1}, {0, 2, 0, 1}, {4, 0, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "," << c.end);
        Driver d;
        EditDialog e;
        SetWindowTextA(e.edit(), "a\xC3\xA9"
                                 "cd");
        SendMessageA(e.edit(), EM_SETSEL, c.start, c.end);
        EXPECT_EQ(e.sel(), (std::pair<DWORD, DWORD>{c.from, c.to}));
    }
    Driver d;
    EditDialog e;
    SetWindowTextA(e.edit(), "abcd");
    SendMessageA(e.edit(), EM_SETSEL, 1, 3);
    SendMessageA(e.edit(), EM_SETSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(e.sel(), (std::pair<DWORD, DWORD>{3, 3}));  // deselected, the caret stays
    SendMessageA(e.edit(), EM_SETSEL, 3, 1);              // the caret goes to the end given last
    SetFocus(e.edit());
    d.key(VK_LEFT, kShift);
    d.run_until_idle();
    EXPECT_EQ(e.sel(), (std::pair<DWORD, DWORD>{0, 3}));
}

TEST(Edit, LongTextsAreKeptWhole)
{
    for (std::size_t length : {std::size_t{1000}, std::size_t{1} << 20}) {
        SCOPED_TRACE(length);
        Driver d;
        EditDialog e;
        std::string big(length, 'x');
        for (std::size_t i = 0; i < length; i += 97)
            big[i] = static_cast<char>('a' + (i / 97) % 26);
        SetWindowTextA(e.edit(), big.c_str());
        EXPECT_EQ(SendMessageA(e.edit(), WM_GETTEXTLENGTH, 0, 0), static_cast<LRESULT>(length));
        EXPECT_EQ(e.text(), big);
        SetFocus(e.edit());
        d.key(VK_END);
        d.type("tail");
        d.run_until_idle();
        EXPECT_EQ(e.text(), big + "tail");
        EXPECT_EQ(e.sel(), (std::pair<DWORD, DWORD>{static_cast<DWORD>(length + 4), static_cast<DWORD>(length + 4)}));
        // The caret stays in view however far the text goes.
        POINT caret{};
        RECT rc{};
        ASSERT_TRUE(GetCaretPos(&caret));
        GetClientRect(e.edit(), &rc);
        EXPECT_GE(caret.x, rc.left);
        EXPECT_LT(caret.x, rc.right);
        // Through the clipboard and back, nothing is lost either.
        d.key('A', kCtrl);
        d.key('X', kCtrl);
        d.run_until_idle();
        EXPECT_EQ(e.text(), "");
        d.key('V', kCtrl);
        d.run_until_idle();
        EXPECT_EQ(e.text(), big + "tail");
    }
}

TEST(Edit, TheCaretNeverLandsInsideACharacter)
{
    const char* const scripts = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
                                "b";  // a é € 😀 b
    Driver d;
    EditDialog e;
    // A stray or malformed byte is a character of its own; a whole sequence is one character.
    // clang-format off
    struct Case {
        const char* text;
        std::vector<DWORD> stops;
    } cases[] = {
        {scripts, {0, 1, 3, 6, 10, 11}},
        {"a\x80" "b\xE2\x82" "c\xF0\x9F\x98", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"\xED\xA0\x80\xC0\xAF" "x", {0, 1, 2, 3, 4, 5, 6}},  // a surrogate, an overlong form
    };
    // clang-format on
    SetFocus(e.edit());
    for (const Case& c : cases) {
        SetWindowTextA(e.edit(), c.text);
        SendMessageA(e.edit(), EM_SETSEL, 0, 0);
        std::vector<DWORD> stops;
        std::vector<LONG> xs;
        for (size_t i = 0; i < c.stops.size(); ++i) {
            stops.push_back(e.sel().second);
            POINT p{};
            GetCaretPos(&p);
            xs.push_back(p.x);
            d.key(VK_RIGHT);
            d.run_until_idle();
        }
        EXPECT_EQ(stops, c.stops) << c.text;
        EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end())) << c.text;
        EXPECT_LT(xs.front(), xs.back()) << c.text;
    }
    // Stray bytes the program puts in may join into one character: the caret stays outside it.
    SetWindowTextA(e.edit(), "\x80");
    SendMessageA(e.edit(), EM_SETSEL, 0, 0);
    SendMessageA(e.edit(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("\xF0\x9F\x98"));
    EXPECT_EQ(e.text(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(e.sel(), (std::pair<DWORD, DWORD>{0, 0}));
    SetWindowTextA(e.edit(), scripts);

    // Clicks anywhere along the text land on boundaries too, further right never earlier. The
    // clicks are 3 pixels apart so that no two make a double click.
    const std::vector<DWORD> boundaries{0, 1, 3, 6, 10, 11};
    RECT rc{};
    GetClientRect(e.edit(), &rc);
    DWORD last = 0;
    for (int x = 0; x < rc.right; x += 3) {
        d.click(e.edit(), x, 5);
        d.run_until_idle();
        auto [from, to] = e.sel();
        EXPECT_EQ(from, to) << "x " << x;
        EXPECT_NE(std::find(boundaries.begin(), boundaries.end(), to), boundaries.end()) << "x " << x;
        EXPECT_GE(to, last) << "x " << x;
        last = to;
    }
    EXPECT_EQ(last, 11u);
}

TEST(Edit, ADoubleClickSelectsAWord)
{
    Driver d;
    EditDialog e;
    SetWindowTextA(e.edit(), "one two three");
    SetFocus(e.edit());
    SendMessageA(e.edit(), EM_SETSEL, 5, 5);
    POINT in_two{};
    ASSERT_TRUE(GetCaretPos(&in_two));
    SendMessageA(e.edit(), EM_SETSEL, 0, 0);
    d.click(e.edit(), in_two.x, 5);
    d.click(e.edit(), in_two.x, 5);
    d.run_until_idle();
    EXPECT_EQ(e.sel(), (std::pair<DWORD, DWORD>{4, 7}));
}

TEST(Edit, MouseClickAndDragPlaceTheCaretAndSelect)
{
    Driver d;
    EditDialog e;
    SetWindowTextA(e.edit(), "hello world");
    d.run_until_idle();
    RECT rc{};
    GetClientRect(e.edit(), &rc);
    d.click(e.edit(), rc.right - 3, 5);
    d.run_until_idle();
    EXPECT_EQ(GetFocus(), e.edit());
    EXPECT_EQ(e.sel(), (std::pair<DWORD, DWORD>{11, 11}));
    d.mouse_down(e.edit(), 1, 5);
    d.mouse_move(e.edit(), rc.right / 2, 5);
    d.mouse_move(e.edit(), rc.right - 3, 5);
    d.mouse_up(e.edit(), rc.right - 3, 5);
    d.run_until_idle();
    EXPECT_EQ(e.sel(), (std::pair<DWORD, DWORD>{0, 11}));
    EXPECT_EQ(d.display().primary_selection_text(), "hello world");

    // A middle click puts the primary selection in at the pointer.
    d.display().set_primary_selection_text("big ");
    d.click(e.edit(), 1, 5, display::ButtonMiddle);
    d.run_until_idle();
    EXPECT_EQ(e.text(), "big hello world");
}

TEST(Edit, NotificationsModifyFlagAndLimit)
{
    Driver d;
    EditDialog e;
    SetFocus(GetDlgItem(e.dlg, 11));
    e.log.commands.clear();
    SetWindowTextA(e.edit(), "set");
    EXPECT_EQ(e.log.commands, (std::vector<std::pair<int, int>>{{10, EN_UPDATE}, {10, EN_CHANGE}}));
    EXPECT_FALSE(SendMessageA(e.edit(), EM_GETMODIFY, 0, 0));

    SetFocus(e.edit());
    EXPECT_EQ(e.count(EN_SETFOCUS), 1);
    SendMessageA(e.edit(), EM_SETSEL, 3, 3);
    SendMessageA(e.edit(), EM_LIMITTEXT, 5, 0);
    EXPECT_EQ(SendMessageA(e.edit(), EM_GETLIMITTEXT, 0, 0), 5);
    e.log.commands.clear();
    d.type("abc");
    d.run_until_idle();
    EXPECT_EQ(e.text(), "setab");
    EXPECT_EQ(e.count(EN_CHANGE), 2);
    EXPECT_EQ(e.count(EN_MAXTEXT), 1);
    EXPECT_TRUE(SendMessageA(e.edit(), EM_GETMODIFY, 0, 0));
    EXPECT_TRUE(SendMessageA(e.edit(), EM_CANUNDO, 0, 0));
    // The limit binds the user, not the program; setting the text forgets what undo knew.
    SetWindowTextA(e.edit(), "much longer than five");
    EXPECT_EQ(e.text(), "much longer than five");
    EXPECT_FALSE(SendMessageA(e.edit(), EM_CANUNDO, 0, 0));

    d.key(VK_TAB);
    d.run_until_idle();
    EXPECT_EQ(e.count(EN_KILLFOCUS), 1);
    EXPECT_EQ(SendMessageA(e.edit(), WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
}

TEST(Edit, TextInputRunsWhileTheFieldHasTheFocus)
{
    Driver d;
    EditDialog e;
    d.run_until_idle();
    SetFocus(GetDlgItem(e.dlg, 11));
    EXPECT_FALSE(d.surface_state(e.dlg)->text_input);
    SetFocus(e.edit());
    EXPECT_TRUE(d.surface_state(e.dlg)->text_input);
    POINT caret{};
    EXPECT_TRUE(GetCaretPos(&caret));
    SetFocus(GetDlgItem(e.dlg, 11));
    EXPECT_FALSE(d.surface_state(e.dlg)->text_input);
    EXPECT_FALSE(GetCaretPos(&caret));
}

TEST(Edit, ReadOnlyAndNumberFieldsFilterInput)
{
    struct Case {
        DWORD style;
        const char* typed;
        const char* text;
    };
    const Case cases[] = {
        {ES_READONLY, "abc", ""},
        {ES_NUMBER, "a1b2", "12"},
        {ES_UPPERCASE, "aBc", "ABC"},
        {ES_LOWERCASE, "aBc", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Driver d;
        EditDialog e(150, ES_AUTOHSCROLL | c.style);
        SetFocus(e.edit());
        d.type(c.typed);
        d.run_until_idle();
        EXPECT_EQ(e.text(), c.text);
    }
}

TEST(Edit, WithoutAutoScrollTypingStopsAtTheFieldsWidth)
{
    Driver d;
    EditDialog e(30, 0);
    SetFocus(e.edit());
    e.log.commands.clear();
    d.type(std::string(200, 'w'));
    d.run_until_idle();
    std::size_t kept = e.text().size();
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, 200u);
    EXPECT_GT(e.count(EN_MAXTEXT), 0);
    // The program can still put in more than fits, and the user can still edit it down.
    SetWindowTextA(e.edit(), std::string(200, 'w').c_str());
    EXPECT_EQ(e.text().size(), 200u);
    e.log.commands.clear();
    d.key(VK_END);
    d.key(VK_BACK);
    d.key(VK_HOME);
    d.key(VK_DELETE);
    d.key(VK_RIGHT, kShift);
    d.type("i");  // narrower than the w it replaces
    d.run_until_idle();
    EXPECT_EQ(e.text(), "i" + std::string(197, 'w'));
    EXPECT_EQ(e.count(EN_MAXTEXT), 0);
    d.type("w");  // but it grows no wider
    d.run_until_idle();
    EXPECT_EQ(e.text().size(), 198u);
    EXPECT_EQ(e.count(EN_MAXTEXT), 1);

    // A password field fits as many characters as stars fit, narrow letters or wide.
    std::vector<std::size_t> kept_stars;
    for (char letter : {'i', 'W'}) {
        EditDialog p(30, ES_PASSWORD);
        SetFocus(p.edit());
        d.type(std::string(100, letter));
        d.run_until_idle();
        kept_stars.push_back(p.text().size());
    }
    EXPECT_GT(kept_stars[0], 0u);
    EXPECT_LT(kept_stars[0], 100u);
    EXPECT_EQ(kept_stars[0], kept_stars[1]);
}

TEST(Edit, ANewFontKeepsTheCaretInView)
{
    Driver d;
    EditDialog e(60);
    SetWindowTextA(e.edit(), std::string(60, 'x').c_str());
    SetFocus(e.edit());
    d.key(VK_END);
    d.run_until_idle();
    RECT client{};
    GetClientRect(e.edit(), &client);
    for (int height : {-30, -8, -12}) {
        HFONT font =
            CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Shell Dlg");
        ASSERT_NE(font, nullptr);
        SendMessageA(e.edit(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        d.run_until_idle();
        POINT caret{};
        GetCaretPos(&caret);
        EXPECT_GE(caret.x, client.left) << height;
        EXPECT_LT(caret.x, client.right) << height;
        // The caret is at the end of the text: no empty room is left at the right while text
        // is scrolled out at the left.
        EXPECT_GT(caret.x, client.right / 2) << height;
        SendMessageA(e.edit(), WM_SETFONT, 0, FALSE);
        DeleteObject(font);
    }
}

TEST(Edit, PasswordFieldsShowStarsAndKeepTheTextOffTheClipboard)
{
    auto caret_steps = [](DWORD style) {
        Driver d;
        EditDialog e(150, ES_AUTOHSCROLL | style);
        SetFocus(e.edit());
        std::vector<LONG> xs;
        for (const char* ch : {"i", "W", "i"}) {
            d.type(ch);
            d.run_until_idle();
            POINT p{};
            GetCaretPos(&p);
            xs.push_back(p.x);
        }
        q_SetClipboardText("before");
        d.key('A', kCtrl);
        d.key('C', kCtrl);
        d.run_until_idle();
        EXPECT_EQ(e.text(), "iWi");
        return std::make_pair(std::vector<LONG>{xs[1] - xs[0], xs[2] - xs[1]}, clipboard());
    };
    auto [plain_steps, plain_clip] = caret_steps(0);
    auto [star_steps, star_clip] = caret_steps(ES_PASSWORD);
    EXPECT_NE(plain_steps[0], plain_steps[1]);  // W is wider than i
    EXPECT_EQ(star_steps[0], star_steps[1]);    // every star is alike
    EXPECT_EQ(plain_clip, "iWi");
    EXPECT_EQ(star_clip, "before");
}

TEST(Edit, APasswordNeverLeavesTheField)
{
    struct Case {
        const char* what;
        Act act;
        UINT msg;  // sent instead of a key when nonzero
    };
    const Case cases[] = {
        {"ctrl+c", key('C', kCtrl), 0},          {"ctrl+x", key('X', kCtrl), 0},
        {"ctrl+insert", key(VK_INSERT, kCtrl), 0}, {"shift+delete", key(VK_DELETE, kShift), 0},
        {"WM_COPY", {}, WM_COPY},                 {"WM_CUT", {}, WM_CUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        EditDialog e(150, ES_AUTOHSCROLL | ES_PASSWORD);
        SetWindowTextA(e.edit(), "secret");
        SetFocus(e.edit());
        SendMessageA(e.edit(), EM_SETSEL, 0, -1);
        q_SetClipboardText("before");
        if (c.msg) {
            SendMessageA(e.edit(), c.msg, 0, 0);
        } else {
            d.key(c.act.vk, c.act.mods);
            d.run_until_idle();
        }
        EXPECT_EQ(e.text(), "secret");
        EXPECT_EQ(clipboard(), "before");
    }

    // Selecting with the keys or the mouse offers nothing as the primary selection.
    Driver d;
    EditDialog e(150, ES_AUTOHSCROLL | ES_PASSWORD);
    SetWindowTextA(e.edit(), "secret");
    d.display().set_primary_selection_text("theirs");
    SetFocus(e.edit());
    d.key('A', kCtrl);
    d.key(VK_END);
    d.key(VK_HOME, kShift);
    d.run_until_idle();
    RECT rc{};
    GetClientRect(e.edit(), &rc);
    d.mouse_down(e.edit(), 1, 5);
    d.mouse_move(e.edit(), rc.right - 3, 5);
    d.mouse_up(e.edit(), rc.right - 3, 5);
    d.run_until_idle();
    EXPECT_EQ(e.sel(), (std::pair<DWORD, DWORD>{0, 6}));
    EXPECT_EQ(d.display().primary_selection_text(), "theirs");
}

TEST(Edit, SetPasswordCharMasksTheTextAndTheRulesFollow)
{
    Driver d;
    {
        EditDialog p(150, ES_AUTOHSCROLL | ES_PASSWORD);
        EXPECT_EQ(SendMessageA(p.edit(), EM_GETPASSWORDCHAR, 0, 0), '*');
    }
    EditDialog e(150, ES_AUTOHSCROLL);
    SetWindowTextA(e.edit(), "iWi");
    SetFocus(e.edit());
    d.run_until_idle();
    EXPECT_EQ(SendMessageA(e.edit(), EM_GETPASSWORDCHAR, 0, 0), 0);
    auto caret_x = [&](int pos) {
        SendMessageA(e.edit(), EM_SETSEL, pos, pos);
        POINT p{};
        GetCaretPos(&p);
        return p.x;
    };
    auto extent = [&](const std::string& s) {
        HDC dc = GetDC(e.edit());
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(e.edit(), WM_GETFONT, 0, 0)));
        SIZE size{};
        GetTextExtentPoint32A(dc, s.data(), static_cast<int>(s.size()), &size);
        ReleaseDC(e.edit(), dc);
        return size.cx;
    };
    struct Case {
        WPARAM ch;
        const char* shown;
    };
    const Case cases[] = {
        {'#', "###"}, {'W', "WWW"}, {0, "iWi"}, {0x25CF, "\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F"}, {0, "iWi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const bool password = c.ch != 0;
        d.run_until_idle();
        SendMessageA(e.edit(), EM_SETPASSWORDCHAR, c.ch, 0);
        RECT dirty{};
        EXPECT_TRUE(GetUpdateRect(e.edit(), &dirty, FALSE)) << "redrawn";
        EXPECT_EQ((GetWindowLongA(e.edit(), GWL_STYLE) & ES_PASSWORD) != 0, password);
        EXPECT_EQ(SendMessageA(e.edit(), EM_GETPASSWORDCHAR, 0, 0), static_cast<LRESULT>(c.ch));
        EXPECT_EQ(caret_x(3) - caret_x(0), extent(c.shown));
        EXPECT_EQ(e.text(), "iWi");

        q_SetClipboardText("before");
        d.display().set_primary_selection_text("theirs");
        d.key('A', kCtrl);
        d.key('C', kCtrl);
        d.key('X', kCtrl);
        d.run_until_idle();
        EXPECT_EQ(clipboard(), password ? "before" : "iWi");
        EXPECT_EQ(d.display().primary_selection_text(), password ? "theirs" : "iWi");
        if (!password) {
            EXPECT_EQ(e.text(), "");
            SetWindowTextA(e.edit(), "iWi");
        }
        EXPECT_EQ(e.text(), "iWi");
    }
}

namespace {

WNDPROC g_edit_proc = nullptr;
std::vector<std::pair<LRESULT, std::string>> g_after_nc_destroy;

LRESULT CALLBACK text_after_nc_destroy(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = CallWindowProcA(g_edit_proc, hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        char buf[32] = "untouched";
        LRESULT got = CallWindowProcA(g_edit_proc, hwnd, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
        g_after_nc_destroy.emplace_back(got, buf);
    }
    return r;
}

}  // namespace

TEST(Edit, TheTextIsGoneAfterNcDestroy)
{
    for (DWORD style : {DWORD{0}, DWORD{ES_PASSWORD}}) {
        SCOPED_TRACE(style);
        Driver d;
        EditDialog e(150, ES_AUTOHSCROLL | style);
        SetWindowTextA(e.edit(), "secret");
        SetFocus(e.edit());
        d.type("x");
        d.run_until_idle();
        g_after_nc_destroy.clear();
        g_edit_proc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(e.edit(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(text_after_nc_destroy)));
        DestroyWindow(e.dlg);
        ASSERT_EQ(g_after_nc_destroy.size(), 1u);
        EXPECT_EQ(g_after_nc_destroy[0].first, 0);
        EXPECT_EQ(g_after_nc_destroy[0].second, "");
    }
}

TEST(Edit, CharAndKeyMessagesSayWhatTheyHandled)
{
    struct Case {
        UINT msg;
        WPARAM code;
        LRESULT result;
    };
    // clang-format off
    const Case cases[] = {
        {WM_CHAR, 'a', 1}, {WM_CHAR, 0xE9, 1}, {WM_CHAR, '\t', 1}, {WM_CHAR, '\r', 1},
        {WM_CHAR, 0x03, 1}, {WM_CHAR, 0x16, 1}, {WM_CHAR, 0x18, 1}, {WM_CHAR, 0x1A, 1},
        {WM_CHAR, 0x08, 1}, {WM_CHAR, 0x01, 1}, {WM_CHAR, 0x1B, 0}, {WM_CHAR, 0x02, 0},
        {WM_KEYDOWN, VK_RETURN, 1}, {WM_KEYDOWN, VK_ESCAPE, 1}, {WM_KEYDOWN, VK_TAB, 1},
        {WM_KEYDOWN, VK_LEFT, 0}, {WM_KEYDOWN, VK_F5, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.msg << " " << c.code);
        Driver d;
        EditDialog e;
        SetWindowTextA(e.edit(), "ab");
        SetFocus(e.edit());
        e.log.commands.clear();
        EXPECT_EQ(SendMessageA(e.edit(), c.msg, c.code, 0), c.result);
        if (c.code == '\t' || c.code == '\r' || c.code == VK_RETURN || c.code == VK_ESCAPE || c.code == VK_TAB) {
            EXPECT_EQ(e.text(), "ab");
            EXPECT_TRUE(e.log.commands.empty());  // nothing for the parent
        }
    }
    // A top-level edit leaves those keys to the default handling.
    Driver d;
    HWND lone = CreateWindowExA(0, "Edit", "", WS_POPUP | ES_AUTOHSCROLL, 0, 0, 100, 20, nullptr, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(lone, nullptr);
    for (WPARAM vk : {VK_RETURN, VK_ESCAPE, VK_TAB})
        EXPECT_EQ(SendMessageA(lone, WM_KEYDOWN, vk, 0), 0) << vk;
    DestroyWindow(lone);
}

TEST(Edit, AnEditThatIsNotAChildNotifiesItsOwner)
{
    Driver d;
    EditDialog e;
    HWND popup = CreateWindowExA(0, "Edit", "", WS_POPUP | ES_AUTOHSCROLL, 0, 0, 100, 20, e.dlg, nullptr, nullptr,
                                 nullptr);
    ASSERT_NE(popup, nullptr);
    auto codes_from_popup = [&] {
        std::vector<int> codes;
        for (std::size_t i = 0; i < e.log.commands.size(); ++i)
            if (e.log.senders[i] == popup)
                codes.push_back(e.log.commands[i].second);
        return codes;
    };
    e.log.commands.clear();
    e.log.senders.clear();
    SetWindowTextA(popup, "set");
    EXPECT_EQ(codes_from_popup(), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
    SendMessageA(popup, EM_LIMITTEXT, 4, 0);
    SendMessageA(popup, EM_SETSEL, 3, 3);
    e.log.commands.clear();
    e.log.senders.clear();
    SendMessageA(popup, WM_CHAR, 'x', 0);
    SendMessageA(popup, WM_CHAR, 'y', 0);
    EXPECT_EQ(codes_from_popup(), (std::vector<int>{EN_UPDATE, EN_CHANGE, EN_MAXTEXT}));
    DestroyWindow(popup);
}

TEST(Edit, WithoutAutoScrollReplacedAndPastedTextStopsAtTheRightEdge)
{
    Driver d;
    const std::string wide(200, 'w');
    std::string e_acute;
    for (int i = 0; i < 100; ++i)
        e_acute += "\xC3\xA9";
    auto typed_fit = [&](const std::string& chars) {
        EditDialog e(30, 0);
        SetFocus(e.edit());
        d.type(chars);
        d.run_until_idle();
        return e.text();
    };
    struct Case {
        const char* what;
        DWORD style;
        bool paste;
        const std::string& text;
    };
    const Case cases[] = {
        {"EM_REPLACESEL", 0, false, wide},
        {"EM_REPLACESEL of two-byte characters", 0, false, e_acute},
        {"ctrl+v", 0, true, wide},
        {"EM_REPLACESEL with ES_AUTOHSCROLL", ES_AUTOHSCROLL, false, wide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditDialog e(30, c.style);
        SetFocus(e.edit());
        e.log.commands.clear();
        if (c.paste) {
            q_SetClipboardText(c.text.c_str());
            d.key('V', kCtrl);
            d.run_until_idle();
        } else {
            SendMessageA(e.edit(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(c.text.c_str()));
        }
        if (c.style & ES_AUTOHSCROLL) {
            EXPECT_EQ(e.text(), c.text);
            EXPECT_EQ(e.count(EN_MAXTEXT), 0);
        } else {
            // As much as typing one character at a time lets in, and the parent hears of the rest.
            const std::string fit = typed_fit(c.text);
            EXPECT_GT(fit.size(), 0u);
            EXPECT_LT(fit.size(), c.text.size());
            EXPECT_EQ(e.text(), fit);
            EXPECT_EQ(e.count(EN_MAXTEXT), 1);
            EXPECT_EQ(e.count(EN_CHANGE), 1);
        }
    }
}
