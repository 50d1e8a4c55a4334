#include <climits>
#include <cstring>
#include <optional>
#include <string_view>

#include "message/foreign.h"
#include "message/queue.h"
#include "message/timers.h"
#include "window/desktop_link.h"
#include "window/window_manager.h"

namespace win32 {
namespace {

// A send to a window of another process. The texts of WM_SETTEXT and WM_GETTEXT go across by
// value; every other parameter goes as the plain integer it is, since an address of this
// process means nothing there. False, with the last error set, when it did not arrive or no
// answer came.
bool send_to_other_process(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, int timeout_ms,
                           LRESULT* result)
{
    *result = 0;
    desktop::Sender* sender = desktop_sender();
    if (!sender) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    std::optional<std::string_view> text;
    if (msg == WM_SETTEXT && lParam)
        text = std::string_view(reinterpret_cast<const char*>(lParam));
    auto* buffer = msg == WM_GETTEXT ? reinterpret_cast<char*>(lParam) : nullptr;
    const WPARAM room = (msg == WM_GETTEXT && !buffer) ? 0 : wParam;
    desktop::Outcome outcome;
    {
        // Unless SMTO_BLOCK, the wait answers other processes' sends, as a message wait does.
        std::optional<DesktopWait> waiting;
        if (!(flags & SMTO_BLOCK))
            waiting.emplace();
        outcome = sender->send(to_desktop(hwnd), msg, room, lParam, text, flags & (SMTO_BLOCK | SMTO_ABORTIFHUNG),
                               timeout_ms);
    }
    if (!outcome.ok()) {
        set_error_for(outcome.status);
        return false;
    }
    if (buffer && room > 0) {
        // The sender has checked that the text fits in room - 1 bytes.
        std::memcpy(buffer, outcome.text.data(), outcome.text.size());
        buffer[outcome.text.size()] = '\0';
    }
    *result = static_cast<LRESULT>(outcome.value);
    return true;
}

// The top-level windows of this process, as they stood when the broadcast began, then those of
// the other processes of the desktop: each process is asked once and answers for its own. A peer
// gets at most timeout_ms, and one that is hung or gone is passed over at once.
void broadcast(UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, int timeout_ms)
{
    std::vector<HWND> tops;
    for (Wnd* w : wm().top_levels)
        tops.push_back(w->handle);
    for (HWND h : tops) {
        if (Wnd* w = wnd_from_handle(h))
            send(w, msg, wParam, lParam);
    }
    collect_graveyard();
    desktop::Sender* sender = desktop_sender();
    if (!sender)
        return;
    std::optional<DesktopWait> waiting;
    if (!(flags & SMTO_BLOCK))
        waiting.emplace();
    sender->broadcast_send(msg, wParam, lParam, flags & (SMTO_BLOCK | SMTO_ABORTIFHUNG), timeout_ms);
}

// SendMessage waits for each window of its own process; another process that has not looked for
// messages for a while is passed over, and one that is busy gets this long.
constexpr int kBroadcastPeerMs = kForeignQueryMs;

// What SendMessage does with a handle that is no window of this process; kept out of the frame
// of the send to a window of its own, which every message of the process takes.
[[gnu::noinline]] LRESULT send_elsewhere(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (hwnd == HWND_BROADCAST)
        broadcast(msg, wParam, lParam, SMTO_ABORTIFHUNG, kBroadcastPeerMs);
    else if (is_foreign(hwnd))
        send_to_other_process(hwnd, msg, wParam, lParam, SMTO_NORMAL, desktop::Sender::kNoTimeout, &result);
    else
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return result;
}

}  // namespace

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
    // A window of this process: its procedure is called here, with the checks inline.
    ProcessState* state = detail::g_process_state;
    Wnd* w = state ? state->windows->handles.find(hwnd) : nullptr;
    if (!w) [[unlikely]]
        return send_elsewhere(hwnd, msg, wParam, lParam);
    WNDPROC proc = w->proc;
    if (!proc) [[unlikely]]
        return 0;
    LRESULT result;
    {
        CallScope scope;
        result = proc(hwnd, msg, wParam, lParam);
    }
    WindowManager& manager = existing_wm();
    if (manager.call_depth == 0 && !manager.graveyard.empty()) [[unlikely]]
        free_graveyard();
    return result;
}

LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            PDWORD_PTR result)
{
    if (result)
        *result = 0;
    LRESULT value = 0;
    if (hwnd == HWND_BROADCAST) {
        // The timeout holds for each process; no result is told.
        broadcast(msg, wParam, lParam, flags,
                  timeoutMs > static_cast<UINT>(INT_MAX) ? desktop::Sender::kNoTimeout : static_cast<int>(timeoutMs));
        return TRUE;
    }
    if (Wnd* w = wnd_from_handle(hwnd)) {
        // A window of this thread: the call is direct, and this thread is not hung.
        value = send(w, msg, wParam, lParam);
        collect_graveyard();
    } else if (is_foreign(hwnd)) {
        const int timeout =
            timeoutMs > static_cast<UINT>(INT_MAX) ? desktop::Sender::kNoTimeout : static_cast<int>(timeoutMs);
        if (!send_to_other_process(hwnd, msg, wParam, lParam, flags, timeout, &value))
            return 0;
    } else {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (result)
        *result = static_cast<DWORD_PTR>(value);
    return TRUE;
}

BOOL InSendMessage()
{
    // Sends of this thread are plain calls; only a message from another process counts.
    return SenderScope::current_is_foreign() ? TRUE : FALSE;
}

DWORD InSendMessageEx(LPVOID)
{
    return SenderScope::current_is_foreign() ? ISMEX_SEND : ISMEX_NOSEND;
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
