// The edit control's context menu, and how DefWindowProc asks for context menus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "menu/tracking.h"

using namespace qtest;

namespace {

constexpr unsigned kShift = display::ModShift;

struct EditDialog {
    DialogLog log;
    LogScope scope{log};
    HWND dlg = nullptr;

    explicit EditDialog(DWORD style = ES_AUTOHSCROLL)
    {
        auto w = dialog_template(200, 60);
        w.item(kEdit, {}, "", 10, kChild | WS_TABSTOP | WS_BORDER | style, 5, 5, 150, 12);
        w.item(kButton, {}, "Other", 11, kChild | WS_TABSTOP, 5, 30, 60, 14);
        dlg = CreateDialogIndirectParamA(nullptr, w.get(), nullptr, logging_dialog_proc, 0);
    }
    HWND edit() const { return GetDlgItem(dlg, 10); }
    std::string text() const { return Driver::text_of(edit()); }
    std::pair<DWORD, DWORD> sel() const { return edit_selection(edit()); }
};

std::string clipboard()
{
    char buf[256] = {};
    q_GetClipboardText(buf, sizeof buf);
    return buf;
}

HWND menu_window()
{
    win32::menu::Tracking* t = win32::menu::menus().tracking;
    return t ? t->window : nullptr;
}

HMENU open_menu()
{
    win32::menu::Tracking* t = win32::menu::menus().tracking;
    return t ? t->menu : nullptr;
}

// The items' texts and which of them can be chosen, as a string: "Undo Cut Copy ..." of the
// enabled ones.
std::string enabled_items(HMENU m)
{
    static const struct {
        UINT id;
        const char* name;
    } kItems[] = {{WM_UNDO, "Undo"},  {WM_CUT, "Cut"},      {WM_COPY, "Copy"},
                  {WM_PASTE, "Paste"}, {WM_CLEAR, "Delete"}, {EM_SETSEL, "SelectAll"}};
    std::string out;
    for (const auto& item : kItems) {
        UINT state = GetMenuState(m, item.id, MF_BYCOMMAND);
        if (state == UINT(-1))
            return "missing " + std::string(item.name);
        if (!(state & (MF_GRAYED | MF_DISABLED)))
            out += (out.empty() ? "" : " ") + std::string(item.name);
    }
    return out;
}

}  // namespace

TEST(EditMenu, HasThePlatformsItemsEnabledByState)
{
    struct Case {
        const char* what;
        DWORD style;
        const char* text;
        int from, to;
        const char* clip;
        bool typed;  // something to undo
        const char* enabled;
    };
    // clang-format off
    const Case cases[] = {
        {"a selection, text to paste, a change to undo", 0, "abcd", 1, 3, "XY", true,
         "Undo Cut Copy Paste Delete SelectAll"},
        {"no selection", 0, "abcd", 2, 2, "XY", true, "Undo Paste SelectAll"},
        {"an empty clipboard", 0, "abcd", 1, 3, "", true, "Undo Cut Copy Delete SelectAll"},
        {"nothing to undo", 0, "abcd", 1, 3, "XY", false, "Cut Copy Paste Delete SelectAll"},
        {"a password", ES_PASSWORD, "abcd", 1, 3, "XY", true, "Undo Paste SelectAll"},
        {"read-only", ES_READONLY, "abcd", 1, 3, "XY", false, "Copy SelectAll"},
        {"everything selected", 0, "abcd", 0, 4, "XY", false, "Cut Copy Paste Delete"},
        {"an empty field", 0, "", 0, 0, "XY", false, "Paste"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        EditDialog e(ES_AUTOHSCROLL | c.style);
        SetFocus(e.edit());
        SetWindowTextA(e.edit(), c.typed ? "" : c.text);
        if (c.typed)
            d.type(c.text);
        d.run_until_idle();
        SendMessageA(e.edit(), EM_SETSEL, c.from, c.to);
        q_SetClipboardText(c.clip);
        std::string enabled;
        std::vector<std::string> texts;
        d.then([&] {
            HMENU m = open_menu();
            ASSERT_TRUE(m);
            enabled = enabled_items(m);
            for (const auto& item : win32::menu::checked_menu(m)->items)
                texts.push_back(item.text);
            d.key(VK_ESCAPE);
        });
        d.key(VK_F10, kShift);
        d.run_until_idle();
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(texts, (std::vector<std::string>{"&Undo", "", "Cu&t", "&Copy", "&Paste", "&Delete", "",
                                                   "Select &All"}));
        // Esc closed it without a command, and the dialog heard nothing of the key.
        EXPECT_EQ(menu_window(), nullptr);
        EXPECT_EQ(e.text(), c.text);
        EXPECT_TRUE(IsWindow(e.dlg));
    }
}

TEST(EditMenu, ItemsActOnTheField)
{
    struct Case {
        const char* what;
        int key;  // the item's access key
        const char* text;
        DWORD from, to;
        const char* clip;
    };
    const Case cases[] = {
        {"cut", 'T', "ad", 1, 1, "bc"},
        {"copy", 'C', "abcd", 1, 3, "bc"},
        {"paste", 'P', "aXYd", 3, 3, "XY"},
        {"delete", 'D', "ad", 1, 1, "XY"},
        {"select all", 'A', "abcd", 0, 4, "XY"},
        {"undo", 'U', "", 0, 0, "XY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        EditDialog e;
        SetFocus(e.edit());
        d.type("abcd");
        d.run_until_idle();
        SendMessageA(e.edit(), EM_SETSEL, 1, 3);
        q_SetClipboardText("XY");
        d.then([&] { d.key(c.key); });
        d.key(VK_APPS);
        d.run_until_idle();
        EXPECT_EQ(menu_window(), nullptr);
        EXPECT_EQ(e.text(), c.text);
        EXPECT_EQ(e.sel(), (std::pair<DWORD, DWORD>{c.from, c.to}));
        EXPECT_EQ(clipboard(), c.clip);
    }
}

TEST(EditMenu, OpensWhereTheClickWasOrAtTheCaret)
{
    Driver d;
    EditDialog e;
    SetWindowTextA(e.edit(), "some text");
    d.run_until_idle();
    // A right click on a field that has not the focus gives it the focus first.
    RECT seen{};
    bool focused = false;
    d.then([&] {
        GetWindowRect(menu_window(), &seen);
        focused = GetFocus() == e.edit();
        d.key(VK_ESCAPE);
    });
    d.click(e.edit(), 20, 6, display::ButtonRight);
    d.run_until_idle();
    POINT click{20, 6};
    ClientToScreen(e.edit(), &click);
    EXPECT_EQ(seen.left, click.x);
    EXPECT_EQ(seen.top, click.y);
    EXPECT_TRUE(focused);

    // From the keyboard: at the caret, just below its line.
    SendMessageA(e.edit(), EM_SETSEL, 4, 4);
    d.then([&] {
        GetWindowRect(menu_window(), &seen);
        d.key(VK_ESCAPE);
    });
    d.key(VK_F10, kShift);
    d.run_until_idle();
    POINT caret{};
    GetCaretPos(&caret);
    ClientToScreen(e.edit(), &caret);
    EXPECT_EQ(seen.left, caret.x);
    EXPECT_GT(seen.top, caret.y);
    RECT field{};
    GetWindowRect(e.edit(), &field);
    EXPECT_LE(seen.top, field.bottom);
}

namespace {

std::vector<std::string> g_asked;  // "<who> <x> <y>" for each WM_CONTEXTMENU the parent saw
bool g_child_handles = false;

LRESULT CALLBACK parent_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CONTEXTMENU) {
        g_asked.push_back(Driver::class_of(reinterpret_cast<HWND>(wParam)) + " " +
                          std::to_string(GET_X_LPARAM(lParam)) + " " + std::to_string(GET_Y_LPARAM(lParam)));
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK child_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CONTEXTMENU && g_child_handles)
        return 0;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

TEST(ContextMenu, DefWindowProcAsksForItAndPassesItToTheParent)
{
    enum class How { RightClick, ShiftF10, MenuKey, F10, LeftClick };
    struct Case {
        const char* what;
        How how;
        bool child_handles;
        bool asked;
        bool from_keyboard;
    };
    const Case cases[] = {
        {"a right click", How::RightClick, false, true, false},
        {"shift+f10", How::ShiftF10, false, true, true},
        {"the menu key", How::MenuKey, false, true, true},
        {"f10 alone", How::F10, false, false, false},
        {"a left click", How::LeftClick, false, false, false},
        {"a child that shows its own", How::RightClick, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        WNDCLASSA parent{};
        parent.lpfnWndProc = parent_proc;
        parent.lpszClassName = "AskingParent";
        RegisterClassA(&parent);
        WNDCLASSA child{};
        child.lpfnWndProc = child_proc;
        child.lpszClassName = "AskingChild";
        RegisterClassA(&child);
        HWND top = CreateWindowExA(0, "AskingParent", "Top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                                   nullptr, nullptr, nullptr, nullptr);
        HWND kid = CreateWindowExA(0, "AskingChild", "", WS_CHILD | WS_VISIBLE, 10, 20, 100, 50, top, nullptr,
                                   nullptr, nullptr);
        ASSERT_TRUE(kid);
        SetFocus(kid);
        d.run_until_idle();
        g_asked.clear();
        g_child_handles = c.child_handles;
        switch (c.how) {
        case How::RightClick:
            d.click(kid, 7, 9, display::ButtonRight);
            break;
        case How::LeftClick:
            d.click(kid, 7, 9);
            break;
        case How::ShiftF10:
            d.key(VK_F10, kShift);
            break;
        case How::MenuKey:
            d.key(VK_APPS);
            break;
        case How::F10:
            d.key(VK_F10);
            break;
        }
        d.run_until_idle();
        POINT screen{7, 9};
        ClientToScreen(kid, &screen);
        const std::string expected = "AskingChild " + (c.from_keyboard ? std::string("-1 -1")
                                                                       : std::to_string(screen.x) + " " +
                                                                             std::to_string(screen.y));
        EXPECT_EQ(g_asked, c.asked ? std::vector<std::string>{expected} : std::vector<std::string>{});
    }
    g_child_handles = false;
}
