// Framework message boxes, the help command, and the message filter that sees F1.
#include "afx/afxapp.h"
#include "afx/afxdialog.h"
#include "state.h"

using afx_detail::state;

namespace {

LRESULT CALLBACK message_filter_hook(int code, WPARAM wParam, LPARAM lParam)
{
    afx_detail::State& s = state();
    if (code >= 0) {
        CWinApp* app = AfxGetApp();
        if (app && app->ProcessMessageFilter(code, reinterpret_cast<LPMSG>(lParam)))
            return TRUE;
    }
    return ::CallNextHookEx(s.filter_hook, code, wParam, lParam);
}

UINT add_default_icon(UINT type)
{
    if (type & MB_ICONMASK)
        return type;
    switch (type & MB_TYPEMASK) {
    case MB_OK:
    case MB_OKCANCEL:
        return type | MB_ICONEXCLAMATION;
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return type | MB_ICONQUESTION;
    default:
        return type;
    }
}

int show_box(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type, DWORD context)
{
    afx_detail::State& s = state();
    if (s.observer)
        s.observer->on_message_box({owner, text ? text : "", caption ? caption : "", type, context});
    afx_detail::acquire_message_filter();
    struct Release {
        ~Release() { afx_detail::release_message_filter(); }
    } release;
    return ::MessageBoxA(owner, text, caption, type);
}

// The main window's last active popup: the active window when it is the main window or is owned,
// directly or through other windows, by it; otherwise the main window. A box opened over another
// box is then owned by that box and keeps it disabled while it is up.
HWND box_owner(HWND main)
{
    HWND active = ::GetActiveWindow();
    for (HWND w = active; w; w = ::GetWindow(w, GW_OWNER))
        if (w == main)
            return active;
    return main;
}

}  // namespace

namespace afx_detail {

void acquire_message_filter()
{
    State& s = state();
    if (s.filter_users++ == 0 || !s.filter_hook)
        s.filter_hook = ::SetWindowsHookExA(WH_MSGFILTER, &message_filter_hook, nullptr, ::GetCurrentThreadId());
}

void release_message_filter()
{
    State& s = state();
    if (--s.filter_users <= 0) {
        s.filter_users = 0;
        if (s.filter_hook)
            ::UnhookWindowsHookEx(s.filter_hook);
        s.filter_hook = nullptr;
    }
}

}  // namespace afx_detail

int CWinApp::DoMessageBox(LPCTSTR prompt, UINT type, UINT promptId)
{
    HWND main = afx_detail::safe_hwnd(GetMainWnd());
    HWND owner = main && ::IsWindow(main) ? box_owner(main) : ::GetActiveWindow();
    struct RestoreContext {
        DWORD& context;
        DWORD previous;
        ~RestoreContext() { context = previous; }
    } restore{m_dwPromptContext, m_dwPromptContext};
    if (promptId != 0)
        m_dwPromptContext = HID_BASE_PROMPT + promptId;
    return show_box(owner, prompt, m_pszAppName ? m_pszAppName : "", add_default_icon(type), m_dwPromptContext);
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT helpId)
{
    if (CWinApp* app = AfxGetApp())
        return app->DoMessageBox(text, type, helpId);
    return show_box(::GetActiveWindow(), text, "", add_default_icon(type), 0);
}

int AfxMessageBox(UINT promptId, UINT type, UINT helpId)
{
    CString text;
    text.LoadString(promptId);
    if (helpId == static_cast<UINT>(-1))
        helpId = promptId;
    return AfxMessageBox(text.GetString(), type, helpId);
}

BOOL CWinApp::ProcessMessageFilter(int code, LPMSG msg)
{
    if (!msg || (code != MSGF_DIALOGBOX && code != MSGF_MESSAGEBOX))
        return FALSE;
    if (msg->message != WM_KEYDOWN || msg->wParam != VK_F1)
        return FALSE;
    if (::GetKeyState(VK_SHIFT) < 0 || ::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0)
        return FALSE;
    HWND main = afx_detail::safe_hwnd(GetMainWnd());
    if (!main || !::IsWindow(main))
        return FALSE;
    bool ours = m_dwPromptContext != 0 || msg->hwnd == main || ::IsChild(main, msg->hwnd);
    if (!ours)
        return FALSE;
    ::SendMessageA(main, WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
    return TRUE;
}

void CWinApp::OnHelp()
{
    // F1 in the box that says help failed would only fail again and open another such box.
    if (m_dwPromptContext == HID_BASE_PROMPT + AFX_IDP_FAILED_TO_LAUNCH_HELP)
        return;
    if (m_dwPromptContext != 0) {
        WinHelp(m_dwPromptContext, HELP_CONTEXT);
        return;
    }
    HWND main = afx_detail::safe_hwnd(GetMainWnd());
    if (main && ::SendMessageA(main, WM_COMMANDHELP, 0, 0))
        return;
    WinHelp(0, HELP_FINDER);
}

void CWinApp::WinHelp(DWORD_PTR data, UINT command)
{
    HWND main = afx_detail::safe_hwnd(GetMainWnd());
    const char* file = m_pszHelpFilePath ? m_pszHelpFilePath : "";
    if (afx::testing::Observer* observer = state().observer)
        observer->on_help_request({main, file, command, data});
    if (!::WinHelpA(main, file, command, data))
        AfxMessageBox(AFX_IDP_FAILED_TO_LAUNCH_HELP);
}

afx::testing::Observer* afx::testing::set_observer(Observer* observer)
{
    Observer* previous = state().observer;
    state().observer = observer;
    return previous;
}
