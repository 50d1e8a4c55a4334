// Pop-up menus: building them, TrackPopupMenu's keyboard, mouse and messages, the menu's window
// and its look.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "menu/menu_look.h"

using namespace qtest;

namespace {

// What the owner heard of the menu, one line per message.
std::vector<std::string> g_trace;
std::function<void(UINT, WPARAM, LPARAM)> g_on_message;

LRESULT CALLBACK owner_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_ENTERMENULOOP:
        g_trace.push_back("enter " + std::to_string(wParam));
        break;
    case WM_INITMENUPOPUP:
        g_trace.push_back("init " + std::to_string(LOWORD(lParam)) + " " + std::to_string(HIWORD(lParam)));
        break;
    case WM_MENUSELECT:
        if (HIWORD(wParam) == 0xFFFF && lParam == 0)
            g_trace.push_back("select closed");
        else
            g_trace.push_back("select " + std::to_string(LOWORD(wParam)) +
                              ((HIWORD(wParam) & MF_HILITE) ? " hilite" : "") +
                              ((HIWORD(wParam) & MF_MOUSESELECT) ? " mouse" : ""));
        break;
    case WM_UNINITMENUPOPUP:
        g_trace.push_back("uninit");
        break;
    case WM_EXITMENULOOP:
        g_trace.push_back("exit " + std::to_string(wParam));
        break;
    case WM_COMMAND:
        g_trace.push_back("command " + std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)) + " " +
                          std::to_string(lParam));
        break;
    default:
        break;
    }
    if (g_on_message)
        g_on_message(msg, wParam, lParam);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A shown, active top-level window that records the menu's messages.
HWND make_owner()
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = owner_proc;
    wc.lpszClassName = "MenuOwner";
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    RegisterClassA(&wc);
    g_trace.clear();
    g_on_message = nullptr;
    return CreateWindowExA(0, "MenuOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300, nullptr,
                           nullptr, nullptr, nullptr);
}

// 1 Undo, separator, 2 Cut (grayed), 3 Copy, 4 Paste (disabled), separator, 5 Select All
// (checked), 6 Cancel (the same access key as Copy).
HMENU sample_menu()
{
    HMENU m = CreatePopupMenu();
    AppendMenuA(m, MF_STRING, 1, "&Undo");
    AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(m, MF_STRING | MF_GRAYED, 2, "Cu&t");
    AppendMenuA(m, MF_STRING, 3, "&Copy");
    AppendMenuA(m, MF_STRING | MF_DISABLED, 4, "&Paste");
    AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(m, MF_STRING | MF_CHECKED, 5, "Select &All");
    AppendMenuA(m, MF_STRING, 6, "&Cancel");
    return m;
}

// This process's menu window (FindWindow would look at the other programs of the desktop too).
HWND menu_window()
{
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT))
        if (Driver::class_of(w) == "#32768")
            return w;
    return nullptr;
}

// Where item i of the menu lies in its window.
RECT item_rect(HMENU m, int i)
{
    win32::menu::Menu* menu = win32::menu::checked_menu(m);
    return menu ? win32::menu::measure(*menu).items.at(static_cast<std::size_t>(i)) : RECT{};
}

POINT centre(const RECT& r)
{
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Runs the menu with each step queued for the loop's next idle moment, the menu's window given.
BOOL track(Driver& d, HMENU m, HWND owner, UINT flags, const std::vector<std::function<void(HWND)>>& steps,
           int x = 100, int y = 100)
{
    for (const auto& step : steps)
        d.then([step] { step(menu_window()); });
    return TrackPopupMenu(m, flags, x, y, 0, owner, nullptr);
}

std::function<void(HWND)> press(int vk, unsigned mods = 0, Driver* d = nullptr)
{
    return [=](HWND) { d->key(vk, mods); };
}

}  // namespace

TEST(Menu, ItemsKeepTheirStateAndAnswerByCommandOrPosition)
{
    Driver d;
    HMENU m = sample_menu();
    ASSERT_TRUE(IsMenu(m));
    EXPECT_EQ(GetMenuItemCount(m), 8);
    EXPECT_EQ(GetMenuItemID(m, 0), 1u);
    EXPECT_EQ(GetMenuItemID(m, 1), 0u);  // a separator has no command
    EXPECT_EQ(GetMenuItemID(m, 8), static_cast<UINT>(-1));
    EXPECT_EQ(GetMenuItemID(m, -1), static_cast<UINT>(-1));
    struct Case {
        UINT which, by;
        UINT state;
    };
    const Case states[] = {
        {1, MF_BYCOMMAND, 0},           {2, MF_BYCOMMAND, MF_GRAYED}, {4, MF_BYCOMMAND, MF_DISABLED},
        {5, MF_BYCOMMAND, MF_CHECKED},  {1, MF_BYPOSITION, MF_SEPARATOR}, {3, MF_BYPOSITION, 0},
        {99, MF_BYCOMMAND, UINT(-1)},   {8, MF_BYPOSITION, UINT(-1)},
    };
    for (const Case& c : states)
        EXPECT_EQ(GetMenuState(m, c.which, c.by), c.state) << c.which << " " << c.by;

    // Both calls answer what was there before.
    EXPECT_EQ(EnableMenuItem(m, 2, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(EnableMenuItem(m, 2, MF_BYCOMMAND | MF_DISABLED), MF_ENABLED);
    EXPECT_EQ(EnableMenuItem(m, 0, MF_BYPOSITION | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(GetMenuState(m, 1, MF_BYCOMMAND), UINT(MF_GRAYED));
    EXPECT_EQ(EnableMenuItem(m, 42, MF_BYCOMMAND), -1);
    EXPECT_EQ(CheckMenuItem(m, 5, MF_BYCOMMAND | MF_UNCHECKED), DWORD(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(m, 5, MF_BYCOMMAND | MF_UNCHECKED), DWORD(MF_UNCHECKED));
    EXPECT_EQ(CheckMenuItem(m, 3, MF_BYPOSITION | MF_CHECKED), DWORD(MF_UNCHECKED));
    EXPECT_EQ(GetMenuState(m, 3, MF_BYCOMMAND), UINT(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(m, 42, MF_BYCOMMAND), DWORD(-1));

    // What is not made here is refused, and a destroyed menu is no menu.
    SetLastError(0);
    EXPECT_FALSE(AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), "Sub"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetMenuItemCount(m), 8);
    EXPECT_TRUE(DestroyMenu(m));
    EXPECT_FALSE(IsMenu(m));
    SetLastError(0);
    EXPECT_EQ(GetMenuItemCount(m), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_MENU_HANDLE));
    EXPECT_FALSE(AppendMenuA(m, MF_STRING, 1, "x"));
    EXPECT_FALSE(DestroyMenu(m));
    EXPECT_FALSE(IsMenu(nullptr));
    SetLastError(0);
    EXPECT_FALSE(TrackPopupMenu(m, 0, 0, 0, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_MENU_HANDLE));
}

TEST(Menu, TheKeyboardMovesOverUsableItemsAndChooses)
{
    struct Key {
        int vk;
        unsigned mods;
    };
    struct Case {
        const char* what;
        std::vector<Key> keys;
        int command;
    };
    const unsigned alt = display::ModAlt;
    // clang-format off
    const Case cases[] = {
        {"down and enter choose the first", {{VK_DOWN, 0}, {VK_RETURN, 0}}, 1},
        {"down passes over separators and grayed items", {{VK_DOWN, 0}, {VK_DOWN, 0}, {VK_RETURN, 0}}, 3},
        {"and over disabled ones", {{VK_DOWN, 0}, {VK_DOWN, 0}, {VK_DOWN, 0}, {VK_RETURN, 0}}, 5},
        {"up from nothing goes to the last", {{VK_UP, 0}, {VK_RETURN, 0}}, 6},
        {"down wraps round", {{VK_DOWN, 0}, {VK_DOWN, 0}, {VK_DOWN, 0}, {VK_DOWN, 0}, {VK_DOWN, 0}, {VK_RETURN, 0}}, 1},
        {"up wraps round", {{VK_DOWN, 0}, {VK_UP, 0}, {VK_RETURN, 0}}, 6},
        {"end and home", {{VK_END, 0}, {VK_HOME, 0}, {VK_RETURN, 0}}, 1},
        {"escape closes", {{VK_DOWN, 0}, {VK_ESCAPE, 0}}, 0},
        {"enter with nothing highlighted closes", {{VK_RETURN, 0}}, 0},
        {"an access key chooses", {{'U', 0}}, 1},
        {"the access key of a grayed item does nothing", {{'T', 0}, {VK_ESCAPE, 0}}, 0},
        {"an access key two items share moves between them", {{'C', 0}, {'C', 0}, {VK_RETURN, 0}}, 6},
        {"alt with a letter is an access key", {{'A', alt}}, 5},
        {"alt on its own closes", {{VK_MENU, 0}}, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        HWND owner = make_owner();
        d.run_until_idle();
        HMENU m = sample_menu();
        std::vector<std::function<void(HWND)>> steps;
        for (const Key& k : c.keys)
            steps.push_back(press(k.vk, k.mods, &d));
        EXPECT_EQ(track(d, m, owner, TPM_RETURNCMD, steps), c.command);
        EXPECT_EQ(menu_window(), nullptr);
        EXPECT_EQ(GetCapture(), nullptr);
        DestroyMenu(m);
    }
}

TEST(Menu, TheOwnerHearsTheMenuAndGetsTheCommandAfterwards)
{
    struct Case {
        UINT flags;
        BOOL returned;
        std::vector<std::string> during;
        bool command_after;
    };
    const std::vector<std::string> heard = {"enter 1",          "init 0 0",      "select 1 hilite",
                                            "select 3 hilite",  "uninit",        "select closed",
                                            "exit 1"};
    const Case cases[] = {
        {0, TRUE, heard, true},
        {TPM_RETURNCMD, 3, heard, false},
        {TPM_NONOTIFY, TRUE, {}, false},
        {TPM_NONOTIFY | TPM_RETURNCMD, 3, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Driver d;
        HWND owner = make_owner();
        d.run_until_idle();
        HMENU m = sample_menu();
        EXPECT_EQ(track(d, m, owner, c.flags, {press(VK_DOWN, 0, &d), press(VK_DOWN, 0, &d), press(VK_RETURN, 0, &d)}),
                  c.returned);
        EXPECT_EQ(g_trace, c.during);  // the command is posted: nothing of it yet
        g_trace.clear();
        d.run_until_idle();
        EXPECT_EQ(g_trace, c.command_after ? std::vector<std::string>{"command 3 0 0"} : std::vector<std::string>{});
        DestroyMenu(m);
    }
}

TEST(Menu, InitMenuPopupMayChangeTheMenuAndDestroyingItClosesIt)
{
    Driver d;
    HWND owner = make_owner();
    d.run_until_idle();
    HMENU m = sample_menu();
    g_on_message = [&](UINT msg, WPARAM wParam, LPARAM) {
        if (msg == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(wParam) == m) {
            EnableMenuItem(m, 1, MF_BYCOMMAND | MF_GRAYED);
            EnableMenuItem(m, 2, MF_BYCOMMAND | MF_ENABLED);
        }
    };
    EXPECT_EQ(track(d, m, owner, TPM_RETURNCMD, {press(VK_DOWN, 0, &d), press(VK_RETURN, 0, &d)}), 2);

    // A menu destroyed while it is open closes without a command.
    g_on_message = nullptr;
    g_trace.clear();
    EXPECT_EQ(track(d, m, owner, 0, {[&](HWND) { DestroyMenu(m); }}), TRUE);
    EXPECT_EQ(menu_window(), nullptr);
    EXPECT_EQ(g_trace.back(), "exit 1");
    d.run_until_idle();
    EXPECT_EQ(g_trace.back(), "exit 1");

    // EndMenu closes it too, and with no menu open it has nothing to end.
    EXPECT_FALSE(EndMenu());
    HMENU again = sample_menu();
    BOOL ended = FALSE;
    EXPECT_EQ(track(d, again, owner, TPM_RETURNCMD, {[&](HWND) {
                        d.key(VK_DOWN);
                        ended = EndMenu();
                    }}),
              0);
    EXPECT_TRUE(ended);
    EXPECT_EQ(menu_window(), nullptr);
    DestroyMenu(again);

    // An empty menu shows nothing; a menu cannot be opened twice at once; nor without an owner.
    HMENU empty = CreatePopupMenu();
    EXPECT_FALSE(TrackPopupMenu(empty, TPM_RETURNCMD, 0, 0, 0, owner, nullptr));
    HMENU other = sample_menu();
    BOOL nested = TRUE;
    DWORD nested_error = 0;
    track(d, other, owner, TPM_RETURNCMD, {[&](HWND) {
                                               nested = TrackPopupMenu(empty, 0, 0, 0, 0, owner, nullptr);
                                               nested_error = GetLastError();
                                               d.key(VK_ESCAPE);
                                           }});
    EXPECT_FALSE(nested);
    EXPECT_EQ(nested_error, DWORD(ERROR_POPUP_ALREADY_ACTIVE));
    SetLastError(0);
    EXPECT_FALSE(TrackPopupMenu(other, 0, 0, 0, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    DestroyMenu(empty);
    DestroyMenu(other);
}

TEST(Menu, TheMouseHighlightsChoosesAndClosesFromOutside)
{
    Driver d;
    HWND owner = make_owner();
    d.run_until_idle();
    HMENU m = sample_menu();
    const POINT copy = centre(item_rect(m, 3));
    const POINT cut = centre(item_rect(m, 2));

    // Hovering highlights (and tells the owner); a click on a usable item chooses it.
    bool lit = false;
    COLORREF under = 0;
    EXPECT_EQ(track(d, m, owner, TPM_RETURNCMD,
                    {[&](HWND w) { d.mouse_move(w, copy.x, copy.y); },
                     [&](HWND w) {
                         lit = GetMenuState(m, 3, MF_BYCOMMAND) & MF_HILITE;
                         under = d.pixel(w, item_rect(m, 3).left + 2, copy.y);
                         d.click(w, copy.x, copy.y);
                     }}),
              3);
    EXPECT_TRUE(lit);
    EXPECT_EQ(under, GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_NE(std::find(g_trace.begin(), g_trace.end(), "select 3 hilite mouse"), g_trace.end());
    EXPECT_EQ(GetMenuState(m, 3, MF_BYCOMMAND) & MF_HILITE, 0u);

    struct Case {
        const char* what;
        UINT flags;
        std::function<void(HWND)> act;
        bool stays_open;  // and is then closed by a click outside
        int command;
    };
    const Case cases[] = {
        {"a click on a grayed item does nothing", 0, [&](HWND w) { d.click(w, cut.x, cut.y); }, true, 0},
        {"a right click chooses nothing by default", 0,
         [&](HWND w) { d.click(w, copy.x, copy.y, display::ButtonRight); }, true, 0},
        {"a right click chooses with TPM_RIGHTBUTTON", TPM_RIGHTBUTTON,
         [&](HWND w) { d.click(w, copy.x, copy.y, display::ButtonRight); }, false, 3},
        {"a click outside closes", 0, [&](HWND) { d.click(owner, 300, 250); }, false, 0},
        {"so does the owner losing the activation", 0,
         [&](HWND w) {
             display::Event e;
             e.type = display::EventType::FocusLost;
             e.surface = Driver::surface_of(owner);
             d.display().inject(e);
         },
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetActiveWindow(owner);
        d.run_until_idle();
        std::vector<std::function<void(HWND)>> steps{c.act};
        bool open_after = false;
        if (c.stays_open)
            steps.push_back([&](HWND w) {
                open_after = w != nullptr;
                d.click(owner, 300, 250);
            });
        EXPECT_EQ(track(d, m, owner, c.flags | TPM_RETURNCMD, steps), c.command);
        EXPECT_EQ(open_after, c.stays_open);
        EXPECT_EQ(menu_window(), nullptr);
        d.run_until_idle();
    }
    DestroyMenu(m);
}

TEST(Menu, ItsWindowIsATopMostPopUpThatNeverActivatesAndStaysInTheWorkArea)
{
    Driver d;
    HWND owner = make_owner();
    d.run_until_idle();
    HMENU m = sample_menu();
    const win32::menu::Layout layout = win32::menu::measure(*win32::menu::checked_menu(m));
    const int w = layout.width, h = layout.height;
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    struct Case {
        int x, y;
        UINT flags;
        LONG left, top;
    };
    // The headless work area is (0, 0)-(1920, 1040).
    const Case cases[] = {
        {300, 300, TPM_LEFTALIGN | TPM_TOPALIGN, 300, 300},
        {300, 300, TPM_RIGHTALIGN, 300 - w, 300},
        {300, 300, TPM_CENTERALIGN, 300 - w / 2, 300},
        {300, 300, TPM_BOTTOMALIGN, 300, 300 - h},
        {300, 300, TPM_VCENTERALIGN, 300, 300 - h / 2},
        {1910, 1030, 0, 1910 - w, 1030 - h},         // opens the other way from the point
        {5, 5, TPM_RIGHTALIGN | TPM_BOTTOMALIGN, 5, 5},  // likewise
        {-50, -50, 0, 0, 0},                         // kept inside
        {1900, 100, TPM_CENTERALIGN, 1920 - w, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.flags);
        RECT seen{};
        DWORD style = 0, ex_style = 0;
        std::string cls;
        HWND its_owner = nullptr;
        bool popup_surface = false, owner_active = false;
        track(d, m, owner, TPM_RETURNCMD | c.flags, {[&](HWND menu) {
                  GetWindowRect(menu, &seen);
                  style = static_cast<DWORD>(GetWindowLongA(menu, GWL_STYLE));
                  ex_style = static_cast<DWORD>(GetWindowLongA(menu, GWL_EXSTYLE));
                  cls = Driver::class_of(menu);
                  its_owner = GetWindow(menu, GW_OWNER);
                  const display::HeadlessSurface* s = d.surface_state(menu);
                  popup_surface = s && s->desc.popup && s->owner == Driver::surface_of(owner);
                  owner_active = GetActiveWindow() == owner;
                  d.key(VK_ESCAPE);
              }},
              c.x, c.y);
        EXPECT_EQ(seen.left, c.left);
        EXPECT_EQ(seen.top, c.top);
        EXPECT_EQ(seen.right - seen.left, w);
        EXPECT_EQ(seen.bottom - seen.top, h);
        EXPECT_EQ(cls, "#32768");
        EXPECT_TRUE(style & WS_POPUP);
        EXPECT_EQ(ex_style & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE),
                  DWORD(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE));
        EXPECT_EQ(its_owner, owner);
        EXPECT_TRUE(popup_surface);
        EXPECT_TRUE(owner_active);
    }
    DestroyMenu(m);
}

TEST(Menu, TheClassicLook)
{
    Driver d;
    HWND owner = make_owner();
    d.run_until_idle();
    HMENU m = sample_menu();
    AppendMenuA(m, MF_STRING, 7, "Copy");  // as item 3 without its access key
    const win32::menu::Layout layout = win32::menu::measure(*win32::menu::checked_menu(m));
    std::vector<std::vector<COLORREF>> rows;  // of each item: every pixel, row after row
    COLORREF corner[4] = {};
    track(d, m, owner, TPM_RETURNCMD,
          {press(VK_DOWN, 0, &d), [&](HWND w) {
               corner[0] = d.pixel(w, 0, 0);
               corner[1] = d.pixel(w, 1, 1);
               corner[2] = d.pixel(w, layout.width - 1, layout.height - 1);
               corner[3] = d.pixel(w, layout.width - 2, layout.height - 2);
               for (const RECT& r : layout.items) {
                   std::vector<COLORREF> px;
                   for (int y = r.top; y < r.bottom; ++y)
                       for (int x = r.left; x < r.right; ++x)
                           px.push_back(d.pixel(w, x, y));
                   rows.push_back(std::move(px));
               }
               d.key(VK_ESCAPE);
           }});
    ASSERT_EQ(rows.size(), 9u);
    // A raised frame.
    EXPECT_EQ(corner[0], GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(corner[1], GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(corner[2], GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(corner[3], GetSysColor(COLOR_BTNSHADOW));
    auto colours = [&](int item) { return std::set<COLORREF>(rows[item].begin(), rows[item].end()); };
    auto has = [&](int item, int sys) { return colours(item).count(GetSysColor(sys)) > 0; };
    // The highlighted item in the selection colours, the others in the menu's.
    EXPECT_TRUE(has(0, COLOR_HIGHLIGHT));
    EXPECT_TRUE(has(0, COLOR_HIGHLIGHTTEXT));
    EXPECT_FALSE(has(3, COLOR_HIGHLIGHT));
    EXPECT_TRUE(has(3, COLOR_MENU));
    EXPECT_TRUE(has(3, COLOR_MENUTEXT));
    // Separators are etched lines; grayed and disabled text is etched grey, never black.
    EXPECT_EQ(colours(1), (std::set<COLORREF>{GetSysColor(COLOR_MENU), GetSysColor(COLOR_BTNSHADOW),
                                              GetSysColor(COLOR_BTNHIGHLIGHT)}));
    for (int item : {2, 4}) {
        EXPECT_TRUE(has(item, COLOR_GRAYTEXT)) << item;
        EXPECT_TRUE(has(item, COLOR_BTNHIGHLIGHT)) << item;
        EXPECT_FALSE(has(item, COLOR_MENUTEXT)) << item;
    }
    // A checked item has its tick in the column left of the text; an unchecked one has none.
    auto ink_in_check_column = [&](int item) {
        const RECT& r = layout.items[static_cast<std::size_t>(item)];
        const int width = r.right - r.left;
        for (std::size_t i = 0; i < rows[item].size(); ++i)
            if (static_cast<int>(i) % width < layout.check_width && rows[item][i] == GetSysColor(COLOR_MENUTEXT))
                return true;
        return false;
    };
    EXPECT_TRUE(ink_in_check_column(6));
    EXPECT_FALSE(ink_in_check_column(3));
    // "&Copy" and "Copy" differ only in the underline of the access key: one row.
    const RECT& r = layout.items[3];
    const int width = r.right - r.left;
    std::set<int> differing_rows;
    for (std::size_t i = 0; i < rows[3].size(); ++i)
        if (rows[3][i] != rows[8][i])
            differing_rows.insert(static_cast<int>(i) / width);
    EXPECT_EQ(differing_rows.size(), 1u);
    DestroyMenu(m);
}

TEST(Menu, ItsSizesFollowTheDpi)
{
    auto size_at = [](int dpi) {
        Driver d;
        d.display().set_dpi(dpi);
        HMENU m = sample_menu();
        const win32::menu::Layout layout = win32::menu::measure(*win32::menu::checked_menu(m));
        DestroyMenu(m);
        return std::make_pair(layout.width, layout.height);
    };
    const auto [w96, h96] = size_at(96);
    const auto [w192, h192] = size_at(192);
    // Twice the pixels, give or take the rounding of the font's own sizes.
    EXPECT_NEAR(w192, 2 * w96, w96 / 10);
    EXPECT_NEAR(h192, 2 * h96, h96 / 10);
}
