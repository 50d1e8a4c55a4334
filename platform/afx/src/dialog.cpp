// CDialog: creation from the template, the framework's hold on the window, the modal loop.
#include "afx/afxdialog.h"

#include <string>

#include "afx/afxapp.h"
#include "state.h"
#include "win32/platform.h"

namespace {

// The dialog whose window is being created: the first message its dialog procedure sees
// binds the window to it, so that the object receives WM_SETFONT and WM_INITDIALOG.

bool dialog_result_is_direct(UINT message)
{
    return message == WM_INITDIALOG || message == WM_QUERYDRAGICON ||
           (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC);
}

}  // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
    ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
    ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_nIDHelp(templateId), m_lpszTemplateName(MAKEINTRESOURCE(templateId)), m_pParentWnd(parent)
{
}

CDialog::CDialog(LPCTSTR templateName, CWnd* parent) : m_pParentWnd(parent)
{
    if (IS_INTRESOURCE(templateName)) {
        m_lpszTemplateName = templateName;
        m_nIDHelp = LOWORD(reinterpret_cast<ULONG_PTR>(templateName));
    } else {
        template_name_ = templateName ? templateName : "";
        m_lpszTemplateName = template_name_.c_str();
    }
}

INT_PTR CALLBACK CDialog::AfxDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (FromHandlePermanent(hwnd))
        return FALSE;  // the framework's window procedure has had the message already
    CDialog* dlg = afx_detail::state().creating_dialog;
    if (!dlg && message == WM_INITDIALOG)
        dlg = reinterpret_cast<CDialog*>(lParam);
    if (!dlg || dlg->m_hWnd || !dlg->SubclassWindow(hwnd))
        return FALSE;
    afx_detail::state().creating_dialog = nullptr;
    LRESULT result = AfxCallWndProc(dlg, hwnd, message, wParam, lParam);
    if (dialog_result_is_direct(message))
        return result;
    ::SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}

INT_PTR CDialog::DoModal()
{
    afx_detail::State& s = afx_detail::state();
    const bool is_main = AfxGetMainWnd() == this;
    auto fail = [&](const std::string& why) -> INT_PTR {
        if (is_main)
            s.main_window_failure = why;
        return -1;
    };
    auto template_label = [&]() {
        return IS_INTRESOURCE(m_lpszTemplateName)
                   ? std::to_string(LOWORD(reinterpret_cast<ULONG_PTR>(m_lpszTemplateName)))
                   : std::string("\"") + m_lpszTemplateName + "\"";
    };

    HINSTANCE resources = AfxGetResourceHandle();
    HRSRC found = ::FindResourceA(resources, m_lpszTemplateName, RT_DIALOG);
    if (!found)
        return fail("dialog template " + template_label() + " is not in the resources");
    if (!::LockResource(::LoadResource(resources, found)))
        return fail("dialog template " + template_label() + " cannot be loaded");

    HWND owner = afx_detail::safe_hwnd(m_pParentWnd);
    if (!owner) {
        CWnd* main = AfxGetMainWnd();
        if (main != this)
            owner = afx_detail::safe_hwnd(main);
    }
    if (owner)
        owner = ::GetAncestor(owner, GA_ROOT);
    bool reenable_owner = false;
    if (owner && ::IsWindowEnabled(owner)) {
        ::EnableWindow(owner, FALSE);
        reenable_owner = true;
    }

    afx_detail::acquire_message_filter();
    m_nModalResult = -1;
    m_bContinueModal = true;
    m_bInModalLoop = true;
    ++s.modal_depth;

    CDialog* outer_creating = s.creating_dialog;
    s.creating_dialog = this;
    // By name rather than indirectly, so that the dialog manager reads the template within the
    // resource's own size and a damaged one fails instead of being read past its end.
    HWND created = ::CreateDialogParamA(resources, m_lpszTemplateName, owner, &CDialog::AfxDlgProc,
                                        reinterpret_cast<LPARAM>(this));
    s.creating_dialog = outer_creating;
    if (created && !m_hWnd && ::IsWindow(created))
        SubclassWindow(created);  // the dialog manager never called the dialog procedure

    INT_PTR result = -1;
    if (!created || !m_hWnd) {
        const std::string why = win32::last_dialog_failure();
        result = fail(why.empty() ? "the window for dialog template " + template_label() + " could not be created"
                                  : "dialog template " + template_label() + ": " + why);
    } else {
        if (m_bContinueModal && !::IsWindowVisible(m_hWnd))
            ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
        run_modal_loop();
        result = m_nModalResult;
        if (m_hWnd && ::IsWindow(m_hWnd))
            ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                           SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    }
    if (reenable_owner && ::IsWindow(owner)) {
        ::EnableWindow(owner, TRUE);
        ::SetActiveWindow(owner);
    }
    if (m_hWnd)
        DestroyWindow();

    --s.modal_depth;
    m_bInModalLoop = false;
    m_bContinueModal = false;
    afx_detail::release_message_filter();
    return result;
}

void CDialog::run_modal_loop()
{
    afx_detail::State& s = afx_detail::state();
    MSG msg{};
    while (m_bContinueModal) {
        if (!m_hWnd || !::IsWindow(m_hWnd))
            break;
        if (!::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && !s.frames)
            CWnd::DeleteTempMap();
        if (!::GetMessageA(&msg, nullptr, 0, 0)) {
            // Ends the loop; the quit is for whoever runs the outer loop.
            if (CWinApp* app = AfxGetApp())
                app->m_nExitCode = static_cast<int>(msg.wParam);
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // Every message passes the WH_MSGFILTER hooks (F1 among them) once: the dialog's own
        // from IsDialogMessage, which PreTranslateMessage calls, the rest here.
        const bool for_dialog = msg.hwnd && (msg.hwnd == m_hWnd || ::IsChild(m_hWnd, msg.hwnd));
        if (!for_dialog && ::CallMsgFilterA(&msg, MSGF_DIALOGBOX))
            continue;
        CWinApp* app = AfxGetApp();
        bool taken = app ? app->PreTranslateMessage(&msg) : PreTranslateMessage(&msg);
        if (!taken) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
}

void CDialog::EndDialog(int result)
{
    if (m_bInModalLoop) {
        m_nModalResult = result;
        m_bContinueModal = false;
        if (m_hWnd)
            ::PostMessageA(m_hWnd, WM_NULL, 0, 0);  // wakes the loop if it is waiting
    } else if (m_hWnd) {
        ::EndDialog(m_hWnd, result);
    }
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    if (!m_hWnd || !msg->hwnd)
        return FALSE;
    if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd))
        return FALSE;
    return ::IsDialogMessageA(m_hWnd, msg);
}

BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // Commands the dialog does not handle go on to the application object; notifications and
    // system commands do not.
    if (nCode != CN_COMMAND || nID >= 0xF000)
        return FALSE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::OnPaint()
{
    Default();
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM)
{
    Default();
    return OnInitDialog();
}

LRESULT CDialog::OnCommandHelp(WPARAM, LPARAM lParam)
{
    if (lParam == 0 && m_nIDHelp != 0)
        lParam = static_cast<LPARAM>(HID_BASE_RESOURCE + m_nIDHelp);
    CWinApp* app = AfxGetApp();
    if (lParam == 0 || !app)
        return FALSE;
    app->WinHelp(static_cast<DWORD_PTR>(lParam), HELP_CONTEXT);
    return TRUE;
}
