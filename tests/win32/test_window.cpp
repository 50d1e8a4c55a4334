// Window classes, creation and destruction, handles, the tree, text and window data.
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <type_traits>

#include "test_message_trace.h"
#include "window/handles.h"
#include "window/wnd.h"

using trace::Any;
using trace::log;
using Msg = trace::Msg;

// The sizes and layouts that code written for the 64-bit platform relies on.
static_assert(sizeof(HWND) == sizeof(void*) && sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*));
static_assert(sizeof(LRESULT) == sizeof(void*) && sizeof(LONG_PTR) == sizeof(void*));
static_assert(std::is_unsigned_v<WPARAM> && std::is_signed_v<LPARAM> && std::is_signed_v<LRESULT>);
static_assert(sizeof(LONG) == 4 && std::is_signed_v<LONG> && sizeof(BOOL) == 4 && sizeof(UINT) == 4);
static_assert(sizeof(RECT) == 16 && sizeof(POINT) == 8);
static_assert(offsetof(MSG, message) == 8 && offsetof(MSG, wParam) == 16 && offsetof(MSG, lParam) == 24 &&
              offsetof(MSG, time) == 32 && offsetof(MSG, pt) == 36);

namespace {

class Window : public trace::Fixture {};

LRESULT CALLBACK plain_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

WNDCLASSA plain_class(const char* name, UINT style = 0, HINSTANCE instance = nullptr)
{
    WNDCLASSA wc{};
    wc.style = style;
    wc.lpfnWndProc = plain_proc;
    wc.hInstance = instance;
    wc.lpszClassName = name;
    return wc;
}

TEST_F(Window, ClassNamesAreCaseInsensitiveAndRegisteredOncePerInstance)
{
    WNDCLASSA wc = plain_class("Alpha");
    ATOM atom = RegisterClassA(&wc);
    ASSERT_NE(atom, 0);
    EXPECT_GE(atom, 0xC000);

    WNDCLASSA again = plain_class("ALPHA");
    EXPECT_EQ(RegisterClassA(&again), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

    WNDCLASSA info{};
    EXPECT_EQ(GetClassInfoA(nullptr, "alpha", &info), atom);
    EXPECT_EQ(info.lpfnWndProc, &plain_proc);
    EXPECT_FALSE(GetClassInfoA(nullptr, "Beta", &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));

    HWND w = CreateWindowExA(0, MAKEINTRESOURCE(atom), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    char name[16];
    EXPECT_EQ(GetClassNameA(w, name, sizeof name), 5);
    EXPECT_STREQ(name, "Alpha");
    EXPECT_EQ(GetClassNameA(w, name, 3), 2);
    EXPECT_STREQ(name, "Al");

    EXPECT_FALSE(UnregisterClassA("Alpha", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
    DestroyWindow(w);
    EXPECT_TRUE(UnregisterClassA("aLPHA", nullptr));
    EXPECT_FALSE(GetClassInfoA(nullptr, "Alpha", &info));
}

TEST_F(Window, ApplicationClassesBelongToTheirInstanceGlobalClassesToAll)
{
    auto mine = reinterpret_cast<HINSTANCE>(0x1000);
    auto other = reinterpret_cast<HINSTANCE>(0x2000);
    UnregisterClassA("Shared", mine);  // global classes outlive reset_for_tests
    WNDCLASSA local = plain_class("Local", 0, mine);
    WNDCLASSA global = plain_class("Shared", CS_GLOBALCLASS, mine);
    ASSERT_NE(RegisterClassA(&local), 0);
    ASSERT_NE(RegisterClassA(&global), 0);

    // clang-format off
    struct Case {
        HINSTANCE instance;
        const char* name;
        bool found;
    } cases[] = {
        {mine, "Local", true}, {other, "Local", false}, {mine, "Shared", true}, {other, "Shared", true},
    };
    // clang-format on
    for (const Case& c : cases) {
        WNDCLASSA info{};
        EXPECT_EQ(GetClassInfoA(c.instance, c.name, &info) != 0, c.found) << c.name << " for " << c.instance;
        HWND w = CreateWindowExA(0, c.name, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, c.instance, nullptr);
        EXPECT_EQ(w != nullptr, c.found) << c.name << " for " << c.instance;
        if (!w) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
        }
        DestroyWindow(w);
    }
    EXPECT_TRUE(UnregisterClassA("Shared", mine));
}

TEST_F(Window, CreationAndDestructionMessagesComeInTreeOrder)
{
    HWND parent = top();
    HWND a = child(parent, 1);
    HWND b = child(parent, 2);
    ASSERT_TRUE(parent && a && b);
    // A new child goes to the bottom: creation order is z-order.
    EXPECT_EQ(GetWindow(parent, GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), nullptr);

    trace::expect_sequence({
        {parent, WM_NCCREATE, false, 0, Any},
        {parent, WM_CREATE, false, 0, Any},
        {a, WM_NCCREATE, false, 0, Any},
        {a, WM_CREATE, false, 0, Any},
        {b, WM_NCCREATE, false, 0, Any},
        {b, WM_CREATE, false, 0, Any},
    });
    clear();
    EXPECT_TRUE(DestroyWindow(parent));
    trace::expect_sequence({
        {parent, WM_DESTROY, false, 0, 0},
        {a, WM_DESTROY, false, 0, 0},
        {b, WM_DESTROY, false, 0, 0},
        {a, WM_NCDESTROY, false, 0, 0},
        {b, WM_NCDESTROY, false, 0, 0},
        {parent, WM_NCDESTROY, false, 0, 0},
    });
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(a));
}

TEST_F(Window, CreateStructCarriesTheArguments)
{
    int cookie = 0;
    CREATESTRUCTA seen{};
    std::string name_seen;
    log().on = [&](HWND, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (msg == WM_CREATE) {
            seen = *reinterpret_cast<CREATESTRUCTA*>(lParam);
            name_seen = seen.lpszName;
        }
        return std::nullopt;
    };
    HWND parent = top();
    HWND c = CreateWindowExA(WS_EX_CLIENTEDGE, "Trace", "caption", WS_CHILD, 3, 4, 50, 60, parent,
                             reinterpret_cast<HMENU>(77), nullptr, &cookie);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(seen.lpCreateParams, &cookie);
    EXPECT_EQ(seen.hwndParent, parent);
    EXPECT_EQ((std::array{seen.x, seen.y, seen.cx, seen.cy}), (std::array{3, 4, 50, 60}));
    EXPECT_EQ(seen.dwExStyle, static_cast<DWORD>(WS_EX_CLIENTEDGE));
    EXPECT_EQ(name_seen, "caption");
    EXPECT_EQ(GetDlgCtrlID(c), 77);
    EXPECT_EQ(GetDlgItem(parent, 77), c);
    EXPECT_EQ(GetParent(c), parent);
    char text[16];
    EXPECT_EQ(GetWindowTextA(c, text, sizeof text), 7);
    EXPECT_STREQ(text, "caption");
}

TEST_F(Window, FailedCreationLeavesNoWindow)
{
    struct Case {
        UINT refusing_message;
        LRESULT refusal;
        std::vector<UINT> after;  // messages the refusing window gets from then on
    } cases[] = {
        {WM_NCCREATE, FALSE, {WM_NCDESTROY}},
        {WM_CREATE, -1, {WM_DESTROY, WM_NCDESTROY}},
    };
    for (const Case& c : cases) {
        HWND refused = nullptr;
        log().on = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (msg == c.refusing_message) {
                refused = hwnd;
                return c.refusal;
            }
            return std::nullopt;
        };
        clear();
        EXPECT_EQ(top(), nullptr);
        ASSERT_NE(refused, nullptr);
        EXPECT_FALSE(IsWindow(refused));
        std::vector<UINT> after;
        bool seen = false;
        for (const Msg& m : log().messages) {
            if (seen)
                after.push_back(m.message);
            seen = seen || m.message == c.refusing_message;
        }
        EXPECT_EQ(after, c.after) << "refusing 0x" << std::hex << c.refusing_message;
    }
}

TEST_F(Window, StaleAndBadHandlesFailCleanly)
{
    HWND gone = top();
    ASSERT_NE(gone, nullptr);
    DestroyWindow(gone);
    HWND fresh = top();
    EXPECT_NE(fresh, gone);  // handles are never reused

    char buffer[8] = "x";
    RECT rect{};
    POINT point{};
    MSG msg{};
    const std::pair<const char*, std::function<bool(HWND)>> calls[] = {
        {"DestroyWindow", [](HWND h) { return !DestroyWindow(h); }},
        {"SendMessage", [](HWND h) { return SendMessageA(h, WM_USER, 1, 2) == 0; }},
        {"PostMessage", [](HWND h) { return !PostMessageA(h, WM_USER, 1, 2); }},
        {"SetWindowText", [](HWND h) { return !SetWindowTextA(h, "a"); }},
        {"GetWindowText", [&](HWND h) { return GetWindowTextA(h, buffer, sizeof buffer) == 0 && buffer[0] == 0; }},
        {"GetWindowLongPtr", [](HWND h) { return GetWindowLongPtrA(h, GWLP_USERDATA) == 0; }},
        {"SetWindowLongPtr", [](HWND h) { return SetWindowLongPtrA(h, GWLP_USERDATA, 5) == 0; }},
        {"GetClientRect", [&](HWND h) { return !GetClientRect(h, &rect); }},
        {"SetWindowPos", [](HWND h) { return !SetWindowPos(h, nullptr, 0, 0, 1, 1, SWP_NOZORDER); }},
        {"ShowWindow", [](HWND h) { return !ShowWindow(h, SW_SHOW); }},
        {"EnableWindow", [](HWND h) { return !EnableWindow(h, FALSE); }},
        {"SetFocus", [](HWND h) { return SetFocus(h) == nullptr; }},
        {"SetCapture", [](HWND h) { return SetCapture(h) == nullptr; }},
        {"ClientToScreen", [&](HWND h) { return !ClientToScreen(h, &point); }},
        {"InvalidateRect", [](HWND h) { return !InvalidateRect(h, nullptr, TRUE); }},
        {"SetTimer", [](HWND h) { return SetTimer(h, 1, 10, nullptr) == 0; }},
        {"GetParent", [](HWND h) { return GetParent(h) == nullptr; }},
        {"GetWindow", [](HWND h) { return GetWindow(h, GW_CHILD) == nullptr; }},
        {"GetMessage", [&](HWND h) { return GetMessageA(&msg, h, 0, 0) == -1; }},
    };
    for (HWND bad : {gone, reinterpret_cast<HWND>(0x1234), reinterpret_cast<HWND>(~UINT_PTR{0} - 7)}) {
        for (const auto& [name, call] : calls) {
            SetLastError(0);
            EXPECT_TRUE(call(bad)) << name << " with " << bad;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE)) << name << " with " << bad;
        }
        EXPECT_FALSE(IsWindow(bad));
    }
    EXPECT_TRUE(IsWindow(fresh));
}

TEST_F(Window, AHandleIsNeverIssuedTwiceEvenOnceItsSlotHasUsedEveryGeneration)
{
    WNDCLASSA wc = plain_class("Plain");
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND parent = top();
    // A window made and destroyed over and over takes the same slot each time, until the
    // slot's generations run out; a reset of the window state carries the generations over.
    std::set<HWND> issued;
    for (std::uint32_t i = 0; i <= win32::HandleTable::kLastGeneration + 1; ++i) {
        HWND made = CreateWindowExA(0, "Plain", "", WS_CHILD, 0, 0, 1, 1, parent, nullptr, nullptr, nullptr);
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(issued.insert(made).second) << "issued twice: " << made << " at " << i;
        DestroyWindow(made);
    }
    for (HWND gone : issued)
        ASSERT_FALSE(IsWindow(gone)) << gone;
    issued.insert(parent);
    win32::reset_for_tests();
    ASSERT_NE(RegisterClassA(&wc), 0);
    for (int i = 0; i < 4; ++i) {
        HWND made = CreateWindowExA(0, "Plain", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(issued.count(made), 0u) << "issued again after a reset: " << made;
        issued.insert(made);
    }
}

TEST_F(Window, ProceduresMayDestroyTheirOwnWindowOrTheirParentAnywhere)
{
    struct Case {
        UINT message;  // the message whose handler destroys
        bool parent;   // the parent rather than the window itself
    } cases[] = {
        {WM_USER, false}, {WM_USER, true}, {WM_DESTROY, false}, {WM_DESTROY, true}, {WM_SETFOCUS, true},
    };
    for (const Case& c : cases) {
        HWND p = top("p", WS_OVERLAPPED | WS_VISIBLE);
        HWND kid = child(p, 1);
        HWND grandchild = child(kid, 2);
        log().on = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (hwnd == kid && msg == c.message)
                DestroyWindow(c.parent ? p : kid);
            return std::nullopt;
        };
        if (c.message == WM_DESTROY)
            DestroyWindow(kid);
        else if (c.message == WM_SETFOCUS)
            SetFocus(kid);
        else
            SendMessageA(kid, c.message, 0, 0);
        log().on = nullptr;
        EXPECT_FALSE(IsWindow(kid)) << c.message;
        EXPECT_FALSE(IsWindow(grandchild)) << c.message;
        EXPECT_EQ(IsWindow(p) != 0, !c.parent) << c.message;
        EXPECT_TRUE(GetFocus() == nullptr || IsWindow(GetFocus())) << c.message;
        DestroyWindow(p);
        trace::drain();
    }
}

TEST_F(Window, AWindowBeingUnmadeHearsWmNcDestroyOnceAndTakesNoNewChildren)
{
    // A child whose last message destroys its parent: the parent's teardown must not tell the
    // child a second time, and the child must not be left pointing at the freed parent.
    HWND p = top("p");
    HWND kid = child(p, 1);
    HWND grandchild = child(kid, 2);
    log().on = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (hwnd == kid && msg == WM_NCDESTROY)
            DestroyWindow(p);
        return std::nullopt;
    };
    clear();
    DestroyWindow(kid);
    log().on = nullptr;
    int told = 0;
    for (const Msg& m : log().messages)
        told += m.hwnd == kid && m.message == WM_NCDESTROY;
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(IsWindow(kid));
    EXPECT_FALSE(IsWindow(grandchild));
    EXPECT_FALSE(IsWindow(p));

    // Windows offered to a parent that is already being unmade are refused, so none outlives it.
    p = top("p");
    kid = child(p, 1);
    HWND elsewhere = top("elsewhere");
    HWND wanderer = child(elsewhere, 3);
    HWND made = nullptr;
    HWND moved = nullptr;
    log().on = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (hwnd == kid && msg == WM_NCDESTROY) {
            made = child(p, 4);
            moved = SetParent(wanderer, p);
        }
        return std::nullopt;
    };
    DestroyWindow(p);
    log().on = nullptr;
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(moved, nullptr);
    EXPECT_FALSE(IsWindow(p));
    ASSERT_TRUE(IsWindow(wanderer));
    EXPECT_EQ(GetParent(wanderer), elsewhere);
    DestroyWindow(elsewhere);
}

TEST_F(Window, DestroyingAnOwnerDestroysItsOwnedWindowsFirst)
{
    HWND owner = top("owner");
    HWND popup = top("popup", WS_POPUP, owner);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(GetWindow(popup, GW_OWNER), owner);
    EXPECT_EQ(GetParent(popup), owner);  // a popup's parent is its owner
    EXPECT_EQ(GetAncestor(popup, GA_PARENT), GetDesktopWindow());
    EXPECT_EQ(GetAncestor(popup, GA_ROOTOWNER), owner);
    clear();
    DestroyWindow(owner);
    trace::expect_sequence({
        {popup, WM_DESTROY, false, 0, 0},
        {popup, WM_NCDESTROY, false, 0, 0},
        {owner, WM_DESTROY, false, 0, 0},
        {owner, WM_NCDESTROY, false, 0, 0},
    });
}

TEST_F(Window, OwnersChangeThroughWindowDataButNeverFormALoop)
{
    enum Who { A, B, C, C_CHILD, NONE };
    // clang-format off
    struct Case {
        Who window;
        Who new_owner;
        bool ok;
        Who owner_after;
    } cases[] = {
        {A, B, false, NONE},       // b is a's own
        {A, C, false, NONE},       // so is c, through b
        {A, C_CHILD, false, NONE}, // a child stands for its top-level window
        {A, A, true, NONE},        // owning itself means owned by nobody
        {C, A, true, A},
        {B, NONE, true, NONE},
    };
    // clang-format on
    for (const Case& c : cases) {
        HWND w[4];
        w[A] = top("a");
        w[B] = top("b", WS_POPUP, w[A]);
        w[C] = top("c", WS_POPUP, w[B]);
        w[C_CHILD] = child(w[C], 1);
        auto of = [&](Who who) { return who == NONE ? nullptr : w[who]; };
        const HWND before = GetWindow(w[c.window], GW_OWNER);
        SetLastError(0);
        const LONG_PTR previous =
            SetWindowLongPtrA(w[c.window], GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(of(c.new_owner)));
        ASSERT_EQ(GetWindow(w[c.window], GW_OWNER), of(c.owner_after)) << c.window << " to " << c.new_owner;
        EXPECT_EQ(GetLastError() == ERROR_INVALID_PARAMETER, !c.ok) << c.window << " to " << c.new_owner;
        if (c.ok) {
            EXPECT_EQ(reinterpret_cast<HWND>(previous), before);
        }
        EXPECT_EQ(GetAncestor(w[C], GA_ROOTOWNER), c.window == B && c.ok ? w[B] : w[A]);
        DestroyWindow(w[A]);
        DestroyWindow(w[B]);
        DestroyWindow(w[C]);
    }
}

TEST_F(Window, TopLevelWindowsOwnASurfaceThatFollowsThem)
{
    HWND w = top("Title", WS_OVERLAPPED | WS_SYSMENU);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(display->surface_ids().size(), 1u);
    display::SurfaceId id = display->surface_ids()[0];
    const display::HeadlessSurface* s = display->surface(id);
    EXPECT_EQ(s->frame, (display::Rect{10, 20, 300, 200}));
    EXPECT_EQ(s->title, "Title");
    EXPECT_FALSE(s->visible);

    ShowWindow(w, SW_SHOW);
    EXPECT_TRUE(display->surface(id)->visible);
    SetWindowTextA(w, "Renamed");
    EXPECT_EQ(display->surface(id)->title, "Renamed");
    MoveWindow(w, 5, 6, 120, 80, TRUE);
    EXPECT_EQ(display->surface(id)->frame, (display::Rect{5, 6, 120, 80}));
    RECT client{}, window{};
    GetClientRect(w, &client);
    GetWindowRect(w, &window);
    EXPECT_TRUE(EqualRect(&client, std::array{RECT{0, 0, 120, 80}}.data()));
    EXPECT_TRUE(EqualRect(&window, std::array{RECT{5, 6, 125, 86}}.data()));
    ShowWindow(w, SW_HIDE);
    EXPECT_FALSE(display->surface(id)->visible);
    DestroyWindow(w);
    EXPECT_EQ(display->surface(id), nullptr);
}

TEST_F(Window, TextIsCopiedInBytesAndTruncatedToTheBuffer)
{
    HWND w = top("");
    SetWindowTextA(w, "hello");
    struct Case {
        int max_count;
        int copied;
        const char* text;
    } cases[] = {{0, 0, ""}, {1, 0, ""}, {3, 2, "he"}, {6, 5, "hello"}, {64, 5, "hello"}};
    for (const Case& c : cases) {
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        buffer[0] = '\0';
        EXPECT_EQ(GetWindowTextA(w, buffer, c.max_count), c.copied) << c.max_count;
        EXPECT_STREQ(buffer, c.text) << c.max_count;
    }
    EXPECT_EQ(GetWindowTextLengthA(w), 5);
    SetWindowTextA(w, nullptr);
    EXPECT_EQ(GetWindowTextLengthA(w), 0);
}

TEST_F(Window, DialogItemIntegersParseLikeTheSystem)
{
    HWND dlg = top();
    HWND edit = child(dlg, 10);
    ASSERT_NE(edit, nullptr);
    struct Case {
        const char* text;
        BOOL is_signed;
        BOOL ok;
        UINT value;
    } cases[] = {
        {"42", TRUE, TRUE, 42},
        {"  -17 ", TRUE, TRUE, static_cast<UINT>(-17)},
        {"-17", FALSE, FALSE, 0},
        {"+5", FALSE, TRUE, 5},
        {"2147483647", TRUE, TRUE, 2147483647u},
        {"2147483648", TRUE, FALSE, 0},
        {"4294967295", FALSE, TRUE, 4294967295u},
        {"4294967296", FALSE, FALSE, 0},
        {"12a", TRUE, FALSE, 0},
        {"", TRUE, FALSE, 0},
        {"-", TRUE, FALSE, 0},
    };
    for (const Case& c : cases) {
        SetDlgItemTextA(dlg, 10, c.text);
        BOOL ok = 2;
        EXPECT_EQ(GetDlgItemInt(dlg, 10, &ok, c.is_signed), c.value) << '"' << c.text << '"';
        EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
    }
    SetDlgItemInt(dlg, 10, static_cast<UINT>(-3), TRUE);
    char text[8];
    GetDlgItemTextA(dlg, 10, text, sizeof text);
    EXPECT_STREQ(text, "-3");
    SetDlgItemInt(dlg, 10, static_cast<UINT>(-3), FALSE);
    GetDlgItemTextA(dlg, 10, text, sizeof text);
    EXPECT_STREQ(text, "4294967");  // 4294967293 cut to the buffer
    EXPECT_EQ(SendDlgItemMessageA(dlg, 10, WM_GETTEXTLENGTH, 0, 0), 10);
    EXPECT_EQ(SendDlgItemMessageA(dlg, 99, WM_GETTEXTLENGTH, 0, 0), 0);
}

TEST_F(Window, ExtraBytesAreBoundsChecked)
{
    HWND w = top();  // the class has 16 extra bytes
    // clang-format off
    struct Case {
        int index;
        bool wide;  // LONG_PTR rather than LONG
        bool ok;
    } cases[] = {
        {0, true, true}, {8, true, true}, {9, true, false}, {16, true, false},
        {12, false, true}, {13, false, false}, {-100, false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetLastError(0);
        LONG_PTR value = 0x1234;
        if (c.wide) {
            SetWindowLongPtrA(w, c.index, value);
            value = GetWindowLongPtrA(w, c.index);
        } else {
            SetWindowLongA(w, c.index, static_cast<LONG>(value));
            value = GetWindowLongA(w, c.index);
        }
        EXPECT_EQ(value == 0x1234, c.ok) << c.index;
        EXPECT_EQ(GetLastError() == ERROR_INVALID_INDEX, !c.ok) << c.index;
    }
    EXPECT_EQ(SetWindowLongPtrA(w, GWLP_USERDATA, 99), 0);
    EXPECT_EQ(SetWindowLongPtrA(w, GWLP_USERDATA, 100), 99);
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 100);
    EXPECT_EQ(GetWindowLongA(w, GWL_STYLE) & WS_CHILD, 0);
}

LRESULT CALLBACK subclass_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, 0));
    if (msg == WM_USER) {
        log().messages.push_back({hwnd, WM_USER + 100, false, wParam, lParam});
        return CallWindowProcA(previous, hwnd, msg, wParam + 1, lParam) * 10;
    }
    return CallWindowProcA(previous, hwnd, msg, wParam, lParam);
}

TEST_F(Window, SubclassingChainsThroughCallWindowProc)
{
    HWND w = top();
    log().on = [](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_USER)
            return static_cast<LRESULT>(wParam);
        return std::nullopt;
    };
    LONG_PTR old = SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclass_proc));
    EXPECT_EQ(reinterpret_cast<WNDPROC>(old), &trace::proc);
    SetWindowLongPtrA(w, 0, old);
    clear();
    EXPECT_EQ(SendMessageA(w, WM_USER, 4, 9), 50);  // the original answers 5, the subclass scales it
    trace::expect_sequence({
        {w, WM_USER + 100, false, 4, 9},
        {w, WM_USER, false, 5, 9},
    });
    SetWindowLongPtrA(w, GWLP_WNDPROC, old);
    EXPECT_EQ(SendMessageA(w, WM_USER, 4, 9), 4);
}

TEST_F(Window, FocusMovesWithKillFocusBeforeSetFocus)
{
    HWND p = top("p", WS_OVERLAPPED | WS_VISIBLE);
    HWND a = child(p, 1);
    HWND b = child(p, 2);
    SetFocus(a);
    EXPECT_EQ(GetActiveWindow(), p);
    clear();
    EXPECT_EQ(SetFocus(b), a);
    trace::expect_sequence({
        {a, WM_KILLFOCUS, false, reinterpret_cast<WPARAM>(b), 0},
        {b, WM_SETFOCUS, false, reinterpret_cast<WPARAM>(a), 0},
    });
    EXPECT_EQ(GetFocus(), b);

    // A disabled window cannot take the focus; disabling the focus's ancestor takes it away.
    EnableWindow(a, FALSE);
    EXPECT_EQ(SetFocus(a), nullptr);
    EXPECT_EQ(GetFocus(), b);
    clear();
    EXPECT_FALSE(EnableWindow(p, FALSE));  // was enabled
    EXPECT_EQ(GetFocus(), nullptr);
    trace::expect_sequence({
        {p, WM_CANCELMODE, false, 0, 0},
        {b, WM_KILLFOCUS, false, 0, 0},
        {p, WM_ENABLE, false, FALSE, 0},
    });
    EXPECT_TRUE(EnableWindow(p, TRUE));  // was disabled
    EXPECT_TRUE(IsWindowEnabled(p));
}

TEST_F(Window, ActivationTellsTheOldWindowBeforeTheNew)
{
    HWND first = top("first", WS_OVERLAPPED | WS_VISIBLE);
    HWND second = top("second", WS_OVERLAPPED | WS_VISIBLE);
    EXPECT_EQ(GetActiveWindow(), second);
    clear();
    EXPECT_EQ(SetActiveWindow(first), second);
    trace::expect_sequence({
        {second, WM_ACTIVATE, false, WA_INACTIVE, reinterpret_cast<LPARAM>(first)},
        {first, WM_ACTIVATE, false, WA_ACTIVE, reinterpret_cast<LPARAM>(second)},
        {second, WM_KILLFOCUS, false, reinterpret_cast<WPARAM>(first), 0},
        {first, WM_SETFOCUS, false, reinterpret_cast<WPARAM>(second), 0},
    });
    EXPECT_EQ(GetTopWindow(nullptr), first);
    HWND popup = top("popup", WS_POPUP | WS_VISIBLE, first);
    SetActiveWindow(first);
    EXPECT_EQ(GetTopWindow(nullptr), popup);                    // owned windows stay above their owner
    EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), popup);  // the desktop's first child
    EXPECT_EQ(GetWindow(popup, GW_HWNDNEXT), first);
    // The active window going away hands the activation on.
    DestroyWindow(first);
    EXPECT_EQ(GetActiveWindow(), second);
}

TEST_F(Window, CaptureChangesAreAnnounced)
{
    HWND p = top("p", WS_OVERLAPPED | WS_VISIBLE);
    HWND a = child(p, 1);
    HWND b = child(p, 2);
    clear();
    EXPECT_EQ(SetCapture(a), nullptr);
    EXPECT_EQ(SetCapture(b), a);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    trace::expect_sequence({
        {a, WM_CAPTURECHANGED, false, 0, reinterpret_cast<LPARAM>(b)},
        {b, WM_CAPTURECHANGED, false, 0, 0},
    });
}

TEST_F(Window, VisibilityIncludesAncestors)
{
    HWND p = top();
    HWND c = child(p, 1);
    EXPECT_TRUE(GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(IsWindowVisible(c));
    EXPECT_FALSE(ShowWindow(p, SW_SHOWNA));
    EXPECT_TRUE(IsWindowVisible(c));
    EXPECT_TRUE(ShowWindow(c, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(c));
}

TEST_F(Window, MinimizeAndRestoreGoThroughTheDisplay)
{
    HWND w = top("w", WS_OVERLAPPED | WS_VISIBLE | WS_SYSMENU | WS_MINIMIZEBOX);
    display::SurfaceId id = display->surface_ids().at(0);
    clear();
    log().ignored.erase(std::remove(log().ignored.begin(), log().ignored.end(), WM_SIZE), log().ignored.end());
    SendMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(w));
    EXPECT_TRUE(display->surface(id)->minimized);
    ShowWindow(w, SW_RESTORE);
    EXPECT_FALSE(IsIconic(w));
    EXPECT_FALSE(display->surface(id)->minimized);
    trace::drain();  // the display's own reports of the change change nothing more
    std::vector<WPARAM> sizes;
    for (const Msg& m : log().messages) {
        if (m.message == WM_SIZE)
            sizes.push_back(m.wParam);
    }
    EXPECT_EQ(sizes, (std::vector<WPARAM>{SIZE_MINIMIZED, SIZE_RESTORED}));
}

TEST_F(Window, CoordinatesMapBetweenClientAreasAndTheScreen)
{
    HWND p = top();  // client area at (10, 20) on the screen
    HWND c = child(p, 1, 30, 40, 100, 50);
    POINT pt{1, 2};
    ClientToScreen(c, &pt);
    EXPECT_EQ((std::pair{pt.x, pt.y}), (std::pair{41, 62}));
    ScreenToClient(p, &pt);
    EXPECT_EQ((std::pair{pt.x, pt.y}), (std::pair{31, 42}));
    POINT pts[2] = {{0, 0}, {5, 5}};
    int offset = MapWindowPoints(c, p, pts, 2);
    EXPECT_EQ((std::pair{LOWORD(offset), HIWORD(offset)}), (std::pair<WORD, WORD>{30, 40}));
    EXPECT_EQ((std::pair{pts[1].x, pts[1].y}), (std::pair{35, 45}));
    RECT r{};
    GetWindowRect(c, &r);
    EXPECT_TRUE(EqualRect(&r, std::array{RECT{40, 60, 140, 110}}.data()));
    RECT adjusted = r;
    AdjustWindowRectEx(&adjusted, WS_OVERLAPPEDWINDOW, FALSE, 0);
    EXPECT_TRUE(EqualRect(&adjusted, &r));
}

TEST_F(Window, HitTestingSkipsTransparentAndDisabledChildren)
{
    HWND p = top("p", WS_OVERLAPPED | WS_VISIBLE);
    HWND group = child(p, 1, 0, 0, 200, 100);  // answers HTTRANSPARENT
    HWND below = child(p, 2, 10, 10, 50, 50);  // under the group box in z-order
    HWND disabled = child(p, 3, 100, 10, 50, 50, WS_VISIBLE | WS_DISABLED);
    log().on = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_NCHITTEST && hwnd == group)
            return HTTRANSPARENT;
        return std::nullopt;
    };
    struct Case {
        POINT screen;
        HWND expected;
    } cases[] = {
        {{10 + 20, 20 + 20}, below},
        {{10 + 120, 20 + 20}, p},  // the disabled child passes to its parent
        {{10 + 150, 20 + 80}, p},
        {{10 + 400, 20 + 20}, nullptr},  // outside every window
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowFromPoint(c.screen), c.expected) << c.screen.x << "," << c.screen.y;
    // ChildWindowFromPoint looks at direct children only and skips none of them.
    EXPECT_EQ(ChildWindowFromPoint(p, POINT{120, 20}), group);
    EXPECT_EQ(ChildWindowFromPoint(p, POINT{250, 150}), p);
    EXPECT_EQ(ChildWindowFromPoint(p, POINT{400, 10}), nullptr);
    EXPECT_TRUE(IsWindow(disabled));
}

TEST_F(Window, SetParentMovesAChildBetweenParents)
{
    HWND p1 = top();
    HWND p2 = top();
    HWND c = child(p1, 5);
    EXPECT_EQ(SetParent(c, p2), p1);
    EXPECT_EQ(GetParent(c), p2);
    EXPECT_TRUE(IsChild(p2, c));
    EXPECT_FALSE(IsChild(p1, c));
    EXPECT_EQ(GetDlgItem(p2, 5), c);
    EXPECT_EQ(SetParent(p2, c), nullptr);  // no cycles

    // Out to the desktop and back: the window gains a surface of its own and loses it again.
    size_t surfaces = display->surface_ids().size();
    EXPECT_EQ(SetParent(c, nullptr), p2);
    EXPECT_EQ(GetAncestor(c, GA_ROOT), c);
    EXPECT_EQ(display->surface_ids().size(), surfaces + 1);
    EXPECT_EQ(SetParent(c, p1), GetDesktopWindow());
    EXPECT_EQ(display->surface_ids().size(), surfaces);
    EXPECT_TRUE(IsChild(p1, c));
}

TEST_F(Window, FindWindowLooksAtTopLevelWindows)
{
    HWND a = top("Alpha");
    HWND b = top("Beta");
    child(a, 1);
    EXPECT_EQ(FindWindowA("trace", "Alpha"), a);
    EXPECT_EQ(FindWindowA(nullptr, "Beta"), b);
    EXPECT_EQ(FindWindowA("Trace", "Gamma"), nullptr);
    EXPECT_EQ(FindWindowA("Nope", nullptr), nullptr);
}

TEST_F(Window, FindWindowExComparesWithoutRegardToCaseAndGoesOnAfterAWindow)
{
    HWND a = top("Same");  // z-order: b, then a
    HWND b = top("same");
    SetWindowTextA(child(a, 1), "Item");
    HWND item2 = child(a, 2);
    SetWindowTextA(item2, "ITEM");
    HWND other = child(a, 3);
    struct Case {
        HWND parent, after;
        const char* class_name;
        const char* caption;
        HWND found;
    } cases[] = {
        {nullptr, nullptr, "TRACE", "SAME", b},
        {nullptr, b, "trace", "sAmE", a},
        {GetDesktopWindow(), b, nullptr, "same", a},
        {nullptr, a, nullptr, "same", nullptr},
        {a, nullptr, nullptr, "item", GetDlgItem(a, 1)},
        {a, GetDlgItem(a, 1), "tRaCe", "Item", item2},
        {a, item2, nullptr, "item", nullptr},
        {a, item2, nullptr, nullptr, other},
        {a, b, nullptr, nullptr, nullptr},  // b is no child of a
        {nullptr, item2, nullptr, nullptr, nullptr},  // nor item2 a top-level window
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindWindowExA(c.parent, c.after, c.class_name, c.caption), c.found)
            << (c.class_name ? c.class_name : "-") << " / " << (c.caption ? c.caption : "-") << " after " << c.after;
    }
    EXPECT_EQ(FindWindowA("TRACE", "same"), b);
    EXPECT_EQ(FindWindowA(nullptr, "sam"), nullptr);
}

TEST_F(Window, DefaultProcessingAnswersTheStandardQueries)
{
    HICON icon = LoadIconA(nullptr, IDI_APPLICATION);
    ASSERT_NE(icon, nullptr);
    WNDCLASSA wc = plain_class("WithIcon");
    wc.hIcon = icon;
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND w = CreateWindowExA(0, "WithIcon", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND plain = top();
    auto font = reinterpret_cast<HFONT>(0x5678);
    struct Case {
        HWND hwnd;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
    } cases[] = {
        {w, WM_NCHITTEST, 0, 0, HTCLIENT},
        {w, WM_GETDLGCODE, 0, 0, 0},
        {w, WM_MOUSEACTIVATE, 0, 0, MA_ACTIVATE},
        {w, WM_QUERYDRAGICON, 0, 0, reinterpret_cast<LRESULT>(icon)},
        {plain, WM_QUERYDRAGICON, 0, 0, 0},
        {w, WM_ERASEBKGND, 0, 0, 0},  // no DC and no class brush: nothing erased
        {w, WM_GETFONT, 0, 0, 0},
        {w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE, 0},
        {w, WM_GETFONT, 0, 0, reinterpret_cast<LRESULT>(font)},
        {w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon), 0},
        {w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon), reinterpret_cast<LRESULT>(icon)},  // the old one
        {w, WM_GETICON, ICON_BIG, 0, reinterpret_cast<LRESULT>(icon)},
        {w, WM_GETICON, ICON_SMALL, 0, 0},
        {w, WM_USER + 5, 1, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefWindowProcA(c.hwnd, c.msg, c.wParam, c.lParam), c.result) << "message 0x" << std::hex << c.msg;
}

TEST_F(Window, WindowIconsReachTheDesktop)
{
    HWND w = top();
    display::SurfaceId id = display->surface_ids().at(0);
    HICON icon = LoadIconA(nullptr, IDI_APPLICATION);
    SendMessageA(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    EXPECT_EQ(display->surface(id)->icon_width, GetSystemMetrics(SM_CXICON));
    EXPECT_FALSE(display->surface(id)->icon.empty());
    SendMessageA(w, WM_SETICON, ICON_SMALL, 0);
    EXPECT_TRUE(display->surface(id)->icon.empty());
}

TEST_F(Window, OutOfRangeBoxesAreBroughtIntoRange)
{
    // 1920x1080 screen at 96 dpi: a top-level window is at most 1932x1092.
    const int big = std::numeric_limits<int>::max();
    const int small = std::numeric_limits<int>::min();
    HWND w =
        CreateWindowExA(0, "Trace", "huge", WS_OVERLAPPED, big, small, big, 100000, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    RECT r{};
    GetWindowRect(w, &r);
    EXPECT_TRUE(EqualRect(&r, std::array{RECT{32767, -32768, 32767 + 1932, -32768 + 1092}}.data()));
    const display::HeadlessSurface* s = display->surface(display->surface_ids()[0]);
    EXPECT_EQ(s->frame, (display::Rect{32767, -32768, 1932, 1092}));

    struct Case {
        HWND hwnd;
        int x, y, cx, cy;
        RECT expected;  // in screen coordinates for the top-level window, parent's client for the child
    };
    HWND c = child(w, 1);
    const Case cases[] = {
        {w, 0, 0, 640, 480, {0, 0, 640, 480}},
        {w, small, big, -5, big, {-32768, 32767, -32768, 32767 + 1092}},
        {c, 3, 4, big, big, {3, 4, 3 + 32767, 4 + 32767}},
        {c, big, 0, -1, 10, {32767, 0, 32767, 10}},
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(SetWindowPos(k.hwnd, nullptr, k.x, k.y, k.cx, k.cy, SWP_NOZORDER | SWP_NOACTIVATE));
        RECT got{};
        GetWindowRect(k.hwnd, &got);
        if (k.hwnd == c)
            MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&got), 2);
        EXPECT_TRUE(EqualRect(&got, &k.expected))
            << k.x << "," << k.y << " " << k.cx << "x" << k.cy << " gave " << got.left << "," << got.top << " "
            << got.right << "," << got.bottom;
    }
    DestroyWindow(w);
}

TEST_F(Window, PositionChangesFollowWhatWmWindowPosChangingLeavesInTheRecord)
{
    HWND w = top();
    HWND first = child(w, 1, 5, 6, 50, 20);
    HWND second = child(w, 2);
    ASSERT_EQ(GetWindow(w, GW_CHILD), first);  // children stack in creation order
    UINT refuse = 0;
    bool armed = false;
    log().on = [&](HWND hwnd, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (armed && hwnd == second && msg == WM_WINDOWPOSCHANGING) {
            auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
            pos->flags |= refuse;
            pos->cy += 1;  // what the handler writes is what happens
        }
        return std::nullopt;
    };
    struct Case {
        UINT refuse;
        RECT expected;
        HWND on_top;
    } cases[] = {
        {SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER, {0, 0, 50, 20}, second},  // refused: stays on top
        {SWP_NOMOVE, {0, 0, 10, 11}, first},
        {0, {40, 50, 50, 61}, first},
    };
    for (const Case& c : cases) {
        SetWindowPos(second, nullptr, 0, 0, 50, 20, SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(second, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ASSERT_EQ(GetWindow(w, GW_CHILD), second);
        refuse = c.refuse;
        armed = true;
        SetWindowPos(second, HWND_BOTTOM, 40, 50, 10, 10, SWP_NOACTIVATE);
        armed = false;
        RECT r{};
        GetWindowRect(second, &r);
        MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_TRUE(EqualRect(&r, &c.expected))
            << "refusing " << c.refuse << ": " << r.left << "," << r.top << " " << r.right << "," << r.bottom;
        EXPECT_EQ(GetWindow(w, GW_CHILD), c.on_top) << "refusing " << c.refuse;
    }
    log().on = nullptr;
    DestroyWindow(w);
}

TEST_F(Window, SystemMetricsFollowTheDisplay)
{
    // clang-format off
    struct Case {
        int dpi;
        int index;
        int value;
    } cases[] = {
        {96, SM_CXSCREEN, 1920}, {96, SM_CYSCREEN, 1080}, {96, SM_CXICON, 32}, {96, SM_CYSMICON, 16},
        {144, SM_CXICON, 48}, {144, SM_CXSMICON, 24}, {96, SM_CYCAPTION, 0}, {96, SM_CXDLGFRAME, 0},
        {96, SM_CXEDGE, 2}, {96, SM_CXBORDER, 1}, {96, SM_CMONITORS, 1}, {96, SM_CXDOUBLECLK, 4},
        {96, SM_CXMAXTRACK, 1932}, {144, SM_CYMAXTRACK, 1098},
    };
    // clang-format on
    for (const Case& c : cases) {
        display->set_dpi(c.dpi);
        EXPECT_EQ(GetSystemMetrics(c.index), c.value) << "index " << c.index << " at " << c.dpi << " dpi";
    }
    display->set_dpi(120);
    EXPECT_EQ(GetDpiForSystem(), 120u);
    EXPECT_EQ(GetDpiForWindow(top()), 120u);
    RECT work{};
    EXPECT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_TRUE(EqualRect(&work, std::array{RECT{0, 0, 1920, 1040}}.data()));
}

TEST_F(Window, ClipboardTextRoundTripsThroughTheDisplay)
{
    EXPECT_TRUE(q_SetClipboardText("caf\xC3\xA9"));
    EXPECT_EQ(display->clipboard_text(), "caf\xC3\xA9");
    char buffer[4];
    EXPECT_EQ(q_GetClipboardText(buffer, sizeof buffer), 5);  // the full length...
    EXPECT_STREQ(buffer, "caf");                              // ...and what fits
}

TEST_F(Window, HelpRequestsFailForThereIsNoHelpEngine)
{
    HWND w = top();
    EXPECT_FALSE(WinHelpA(w, "Quorvel.HLP", HELP_CONTEXT, 0x20066));
    EXPECT_TRUE(IsWindow(w));
}

TEST_F(Window, TheFocusLeavesAWindowThatGoesAway)
{
    enum class Action { HideChild, DestroyChild, DisableChild, HideTop, DestroyTop };
    struct Case {
        Action action;
        bool focus_on_parent;  // else nowhere
    } cases[] = {
        {Action::HideChild, true}, {Action::DestroyChild, true}, {Action::DisableChild, false},
        {Action::HideTop, false},  {Action::DestroyTop, false},
    };
    for (const Case& c : cases) {
        HWND p = top("p", WS_OVERLAPPED | WS_VISIBLE);
        HWND kid = child(p, 1);
        HWND grandchild = child(kid, 2);
        SetFocus(grandchild);
        ASSERT_EQ(GetFocus(), grandchild);
        switch (c.action) {
        case Action::HideChild:
            ShowWindow(kid, SW_HIDE);
            break;
        case Action::DestroyChild:
            DestroyWindow(kid);
            break;
        case Action::DisableChild:
            EnableWindow(kid, FALSE);
            break;
        case Action::HideTop:
            ShowWindow(p, SW_HIDE);
            break;
        case Action::DestroyTop:
            DestroyWindow(p);
            break;
        }
        EXPECT_EQ(GetFocus(), c.focus_on_parent ? p : nullptr) << static_cast<int>(c.action);
        if (c.action == Action::HideTop || c.action == Action::DestroyTop) {
            EXPECT_EQ(GetActiveWindow(), nullptr) << static_cast<int>(c.action);
        }
        DestroyWindow(p);
    }
}

TEST_F(Window, ScreenshotsWriteTheTopLevelSurface)
{
    HWND w = top("shot", WS_OVERLAPPED | WS_VISIBLE);
    HWND c = child(w, 1);
    std::string path = ::testing::TempDir() + "quorvel_core_shot.png";
    std::remove(path.c_str());
    EXPECT_TRUE(win32::screenshot_window(c, path));  // a child's picture is its top-level's
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char magic[4] = {};
    EXPECT_EQ(std::fread(magic, 1, 4, f), 4u);
    std::fclose(f);
    EXPECT_EQ(magic[1], 'P');
    EXPECT_EQ(magic[2], 'N');
    std::remove(path.c_str());
    DestroyWindow(w);
    EXPECT_FALSE(win32::screenshot_window(w, path));
}

TEST_F(Window, TheDefaultBackendFollowsTheEnvironment)
{
    const char* old = std::getenv("QUORVEL_DISPLAY");
    std::string saved = old ? old : "";
    setenv("QUORVEL_DISPLAY", "headless", 1);
    std::string why;
    EXPECT_TRUE(win32::install_default_backend(why)) << why;
    ASSERT_NE(win32::backend_if_any(), nullptr);
    EXPECT_STREQ(win32::backend_if_any()->name(), "headless");
    if (old)
        setenv("QUORVEL_DISPLAY", saved.c_str(), 1);
    else
        unsetenv("QUORVEL_DISPLAY");
    display = nullptr;  // the fixture's display is gone
}

TEST_F(Window, ChildrenSitInTheirTopLevelSurfaceClippedByTheirAncestors)
{
    HWND t = top();  // 300 x 200
    HWND c = child(t, 1, 30, 40, 100, 50);
    HWND g = child(c, 2, 80, 30, 50, 50);  // sticks out of c at the right and bottom
    win32::Wnd* tw = win32::wnd_from_handle(t);
    win32::Wnd* gw = win32::wnd_from_handle(g);
    ASSERT_TRUE(tw && gw);
    EXPECT_EQ(win32::top_level_of(gw), tw);
    struct Case {
        HWND hwnd;
        POINT origin;
        RECT visible;
    } cases[] = {
        {t, {0, 0}, {0, 0, 300, 200}},
        {c, {30, 40}, {30, 40, 130, 90}},
        {g, {110, 70}, {110, 70, 130, 90}},
    };
    for (const Case& k : cases) {
        win32::Wnd* w = win32::wnd_from_handle(k.hwnd);
        POINT o = win32::client_origin_in_surface(w);
        RECT v = win32::visible_client_in_surface(w);
        EXPECT_EQ((std::pair{o.x, o.y}), (std::pair{k.origin.x, k.origin.y})) << k.hwnd;
        EXPECT_TRUE(EqualRect(&v, &k.visible))
            << k.hwnd << ": " << v.left << "," << v.top << "," << v.right << "," << v.bottom;
    }
    DestroyWindow(t);
    EXPECT_EQ(win32::wnd_from_handle(g), nullptr);
}

}  // namespace
