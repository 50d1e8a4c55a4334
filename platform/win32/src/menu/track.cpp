// TrackPopupMenu: the menu's window, and the loop that runs while it is on the screen.
//
// The loop takes the keyboard and the mouse for itself (the mouse through the capture of the
// menu's window, the keys from whichever window they were posted to) and dispatches everything
// else, so that the program goes on painting and running its timers. The menu closes on a
// choice, on Esc, on a click outside it, and when the activation moves away from the window
// that was active when it opened.
#include <algorithm>

#include "menu/tracking.h"

namespace win32::menu {

namespace {

constexpr LRESULT kNoActivate = 3;  // MA_NOACTIVATE

Tracking* tracking()
{
    return menus().tracking;
}

const Menu* tracked_menu(const Tracking& t)
{
    auto& table = menus().menus;
    auto it = table.find(t.menu);
    return it == table.end() ? nullptr : it->second.get();
}

// Ends the loop from outside it: a message wakes it if it is waiting.
void end_without_command(Tracking& t)
{
    t.ended = true;
    if (t.window)
        PostMessageA(t.window, WM_NULL, 0, 0);
}

bool notifies(const Tracking& t)
{
    return !(t.flags & TPM_NONOTIFY);
}

void invalidate_item(const Tracking& t, int index)
{
    if (index >= 0 && static_cast<std::size_t>(index) < t.layout.items.size())
        InvalidateRect(t.window, &t.layout.items[static_cast<std::size_t>(index)], FALSE);
}

void highlight(Tracking& t, int index, bool by_mouse)
{
    const Menu* m = tracked_menu(t);
    if (!m || index == t.highlighted)
        return;
    if (index >= 0 && (static_cast<std::size_t>(index) >= m->items.size() ||
                       m->items[static_cast<std::size_t>(index)].separator()))
        index = -1;
    if (index == t.highlighted)
        return;
    invalidate_item(t, t.highlighted);
    invalidate_item(t, index);
    t.highlighted = index;
    if (index < 0 || !notifies(t))
        return;
    const Item& item = m->items[static_cast<std::size_t>(index)];
    UINT state = (item.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED)) | MF_HILITE | (by_mouse ? MF_MOUSESELECT : 0);
    SendMessageA(t.owner, WM_MENUSELECT, MAKEWPARAM(static_cast<WORD>(item.id), static_cast<WORD>(state)),
                 reinterpret_cast<LPARAM>(t.menu));
}

void choose(Tracking& t, int index)
{
    const Menu* m = tracked_menu(t);
    if (!m || index < 0 || static_cast<std::size_t>(index) >= m->items.size())
        return;
    const Item& item = m->items[static_cast<std::size_t>(index)];
    if (!item.usable())
        return;
    t.chosen = true;
    t.command = item.id;
    t.ended = true;
}

// The next item the keys can reach from `from` (-1: none yet) in the direction of step, round
// the end; separators and disabled items are passed over. -1 when there is none.
int next_usable(const Menu& m, int from, int step)
{
    const int n = static_cast<int>(m.items.size());
    if (n == 0)
        return -1;
    int i = from < 0 ? (step > 0 ? -1 : n) : from;
    for (int tries = 0; tries < n; ++tries) {
        i = ((i + step) % n + n) % n;
        if (m.items[static_cast<std::size_t>(i)].usable())
            return i;
    }
    return -1;
}

void access_key_typed(Tracking& t, WPARAM cp)
{
    const Menu* m = tracked_menu(t);
    if (!m || cp < 0x20)
        return;
    char32_t key = static_cast<char32_t>(cp);
    if (key >= U'A' && key <= U'Z')
        key = key - U'A' + U'a';
    std::vector<int> matches;
    for (std::size_t i = 0; i < m->items.size(); ++i) {
        if (m->items[i].usable() && access_key(m->items[i].text) == key)
            matches.push_back(static_cast<int>(i));
    }
    if (matches.empty()) {
        MessageBeep(0);
        return;
    }
    if (matches.size() == 1) {
        highlight(t, matches.front(), false);
        choose(t, matches.front());
        return;
    }
    // Several items share the key: each press moves on to the next of them.
    auto after = std::find_if(matches.begin(), matches.end(), [&](int i) { return i > t.highlighted; });
    highlight(t, after == matches.end() ? matches.front() : *after, false);
}

void key_down(Tracking& t, const MSG& msg)
{
    const Menu* m = tracked_menu(t);
    if (!m)
        return;
    const auto vk = static_cast<int>(msg.wParam);
    t.alt_alone = vk == VK_MENU && !(msg.lParam & (1L << 30));
    switch (vk) {
    case VK_DOWN:
        highlight(t, next_usable(*m, t.highlighted, 1), false);
        break;
    case VK_UP:
        highlight(t, next_usable(*m, t.highlighted, -1), false);
        break;
    case VK_HOME:
        highlight(t, next_usable(*m, -1, 1), false);
        break;
    case VK_END:
        highlight(t, next_usable(*m, -1, -1), false);
        break;
    case VK_RETURN:
        if (t.highlighted < 0)
            t.ended = true;
        else
            choose(t, t.highlighted);
        break;
    case VK_ESCAPE:
    case VK_F10:
        t.ended = true;
        break;
    default:
        // Letters with Alt or Ctrl become characters here; plain ones come typed.
        TranslateMessage(&msg);
        break;
    }
}

void keyboard(Tracking& t, const MSG& msg)
{
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        key_down(t, msg);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        // Alt pressed and released on its own closes the menu, as it closes the menus of a menu bar.
        if (static_cast<int>(msg.wParam) == VK_MENU && t.alt_alone)
            t.ended = true;
        t.alt_alone = false;
        break;
    case WM_CHAR:
    case WM_SYSCHAR:
        t.alt_alone = false;
        access_key_typed(t, msg.wParam);
        break;
    default:
        break;
    }
}

void mouse(Tracking& t, const MSG& msg)
{
    POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    if (msg.hwnd && msg.hwnd != t.window)
        MapWindowPoints(msg.hwnd, t.window, &p, 1);
    const RECT all{0, 0, t.layout.width, t.layout.height};
    const bool inside = PtInRect(&all, p);
    const int item = inside ? item_at(t.layout, p) : -1;
    switch (msg.message) {
    case WM_MOUSEMOVE:
        highlight(t, item, true);
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // A press outside closes the menu and goes no further.
        if (!inside)
            t.ended = true;
        else
            highlight(t, item, true);
        break;
    case WM_LBUTTONUP:
        choose(t, item);
        break;
    case WM_RBUTTONUP:
        if (t.flags & TPM_RIGHTBUTTON)
            choose(t, item);
        break;
    default:
        break;
    }
}

bool is_keyboard(UINT m)
{
    return m >= WM_KEYFIRST && m <= WM_KEYLAST;
}

bool is_mouse(UINT m)
{
    return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST;
}

// Whatever took the menu away from the user: its window, its owner, the menu itself, the
// capture, or the activation gone elsewhere.
bool lost(const Tracking& t)
{
    return !IsWindow(t.window) || !IsWindow(t.owner) || !IsMenu(t.menu) || GetCapture() != t.window ||
           GetActiveWindow() != t.active;
}

void run_loop(Tracking& t)
{
    while (!t.ended && !lost(t)) {
        MSG msg{};
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (notifies(t))
                SendMessageA(t.owner, WM_ENTERIDLE, MSGF_MENU, reinterpret_cast<LPARAM>(t.window));
            if (!t.ended && !lost(t))
                WaitMessage();
            continue;
        }
        if (msg.message == WM_QUIT) {
            // The quit belongs to the loop outside this one.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (CallMsgFilterA(&msg, MSGF_MENU))
            continue;
        if (is_keyboard(msg.message))
            keyboard(t, msg);
        else if (is_mouse(msg.message))
            mouse(t, msg);
        else
            DispatchMessageA(&msg);
    }
}

void relayout(Tracking& t)
{
    const Menu* m = tracked_menu(t);
    if (!m || !IsWindow(t.window))
        return;
    t.layout = measure(*m);
    SetWindowPos(t.window, nullptr, 0, 0, t.layout.width, t.layout.height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(t.window, nullptr, FALSE);
}

}  // namespace

void cancel_tracking_of(HMENU menu)
{
    if (Tracking* t = tracking(); t && t->menu == menu)
        end_without_command(*t);
}

void menu_changed(HMENU menu)
{
    if (Tracking* t = tracking(); t && t->menu == menu)
        relayout(*t);
}

bool is_highlighted(HMENU menu, std::size_t index)
{
    Tracking* t = tracking();
    return t && t->menu == menu && t->highlighted == static_cast<int>(index);
}

void register_menu_class()
{
    WNDCLASSA wc{};
    wc.style = CS_SAVEBITS | CS_GLOBALCLASS;
    wc.lpfnWndProc = menu_window_proc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "#32768";
    RegisterClassA(&wc);
}

LRESULT CALLBACK menu_window_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Tracking* t = tracking();
    if (t && t->window != hwnd)
        t = nullptr;
    switch (msg) {
    case WM_MOUSEACTIVATE:
        return kNoActivate;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        const Menu* m = t ? tracked_menu(*t) : nullptr;
        if (dc && m)
            paint(dc, *m, t->layout, t->highlighted);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_CANCELMODE:
        if (t)
            end_without_command(*t);
        return 0;
    case WM_TIMER:
        return 0;  // only wakes the loop
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace win32::menu

using namespace win32::menu;

BOOL TrackPopupMenu(HMENU hmenu, UINT flags, int x, int y, int, HWND hwnd, const RECT*)
{
    if (!checked_menu(hmenu))
        return FALSE;
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (tracking()) {
        SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
        return FALSE;
    }
    Tracking t;
    t.menu = hmenu;
    t.flags = flags;
    t.owner = hwnd;
    t.active = GetActiveWindow();
    menus().tracking = &t;
    const bool notify = notifies(t);
    if (notify) {
        SendMessageA(hwnd, WM_ENTERMENULOOP, TRUE, 0);
        if (IsWindow(hwnd) && IsMenu(hmenu))
            SendMessageA(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hmenu), MAKELPARAM(0, FALSE));
    }
    // What WM_INITMENUPOPUP made of the menu is what is shown.
    const Menu* m = IsMenu(hmenu) ? tracked_menu(t) : nullptr;
    BOOL shown = FALSE;
    if (m && !m->items.empty() && IsWindow(hwnd) && !t.ended) {
        t.layout = measure(*m);
        POINT at = place(x, y, t.layout.width, t.layout.height, flags);
        t.window = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, "#32768", "", WS_POPUP, at.x,
                                   at.y, t.layout.width, t.layout.height, hwnd, nullptr, nullptr, nullptr);
    }
    if (t.window) {
        shown = TRUE;
        ShowWindow(t.window, SW_SHOWNA);
        UpdateWindow(t.window);
        SetCapture(t.window);
        run_loop(t);
        if (GetCapture() == t.window)
            ReleaseCapture();
        if (IsWindow(t.window))
            DestroyWindow(t.window);
    }
    menus().tracking = nullptr;
    if (notify && IsWindow(hwnd)) {
        if (shown)
            SendMessageA(hwnd, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(hmenu), 0);
        SendMessageA(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        SendMessageA(hwnd, WM_EXITMENULOOP, TRUE, 0);
    }
    if (!shown)
        return FALSE;
    if (flags & TPM_RETURNCMD)
        return t.chosen ? static_cast<BOOL>(t.command) : 0;
    // The command comes once the menu has gone, through the owner's queue.
    if (t.chosen && notify && IsWindow(hwnd))
        PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(t.command), 0), 0);
    return TRUE;
}

BOOL EndMenu()
{
    Tracking* t = tracking();
    if (!t)
        return FALSE;
    end_without_command(*t);
    return TRUE;
}
