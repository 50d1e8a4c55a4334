#include "message/foreign.h"
#include "message/queue.h"
#include "message/timers.h"
#include "window/window_manager.h"

namespace win32 {

LRESULT deliver_from_other_process(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Wnd* w = checked_wnd(hwnd);
    if (!w)
        return 0;
    LRESULT result = send(w, msg, wParam, lParam, true);
    collect_graveyard();
    return result;
}

}  // namespace win32

using namespace win32;

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hwnd == HWND_BROADCAST) {
        std::vector<HWND> tops;
        for (Wnd* w : wm().top_levels)
            tops.push_back(w->handle);
        for (HWND h : tops) {
            if (Wnd* w = wnd_from_handle(h))
                send(w, msg, wParam, lParam);
        }
        return 0;
    }
    Wnd* w = checked_wnd(hwnd);
    if (!w)
        return 0;
    LRESULT result = send(w, msg, wParam, lParam);
    collect_graveyard();
    return result;
}

BOOL InSendMessage()
{
    // Sends of this thread are plain calls; only a message from another process counts.
    return SenderScope::current_is_foreign() ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only a callback that a live timer names is called: an lParam is not a licence.
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        if (timer_has_proc(msg->hwnd, msg->wParam, proc))
            proc(msg->hwnd, WM_TIMER, msg->wParam, tick_count());
        return 0;
    }
    Wnd* w = checked_wnd(msg->hwnd);
    if (!w)
        return 0;
    LRESULT result = send(w, msg->message, msg->wParam, msg->lParam);
    collect_graveyard();
    return result;
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg)
        return FALSE;
    UINT m = msg->message;
    if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN)
        return m == WM_KEYUP || m == WM_SYSKEYUP;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    bool alt = GetKeyState(VK_MENU) < 0;
    bool shift = GetKeyState(VK_SHIFT) < 0;
    int vk = static_cast<int>(msg->wParam);
    unsigned ch = 0;
    switch (vk) {
    case VK_RETURN:
        ch = ctrl ? 0x0A : 0x0D;
        break;
    case VK_ESCAPE:
        ch = ctrl ? 0 : 0x1B;
        break;
    case VK_BACK:
        ch = ctrl ? 0x7F : 0x08;
        break;
    case VK_TAB:
        ch = ctrl ? 0 : 0x09;
        break;
    default:
        if (vk >= 'A' && vk <= 'Z') {
            if (ctrl && !alt)
                ch = static_cast<unsigned>(vk - 'A' + 1);
            else if (alt && !ctrl)
                ch = static_cast<unsigned>(shift ? vk : vk - 'A' + 'a');  // mnemonics
        } else if (vk >= '0' && vk <= '9' && alt && !ctrl) {
            ch = static_cast<unsigned>(vk);
        }
        break;
    }
    if (ch) {
        UINT char_msg = (m == WM_SYSKEYDOWN) ? WM_SYSCHAR : WM_CHAR;
        post_front(msg->hwnd, char_msg, ch, msg->lParam);
    }
    return TRUE;
}
