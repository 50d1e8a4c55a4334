#include <cstdio>
#include <cstdlib>

#include "afx/afxapp.h"
#include "afx/afxdialog.h"
#include "state.h"

using afx_detail::state;
using afx_detail::State;

// ---- CWinThread -----------------------------------------------------------------------------

BOOL CWinThread::InitInstance()
{
    return FALSE;
}

BOOL CWinThread::OnIdle(LONG)
{
    CWnd::DeleteTempMap();
    return FALSE;
}

int CWinThread::ExitInstance()
{
    return m_nExitCode;
}

BOOL CWinThread::PreTranslateMessage(MSG* msg)
{
    // From the target window up to its top level, each framework window may take the message.
    for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
        if (CWnd* w = CWnd::FromHandlePermanent(h)) {
            if (w->PreTranslateMessage(msg))
                return TRUE;
        }
        if (!(::GetWindowLongA(h, GWL_STYLE) & WS_CHILD))
            break;
    }
    return FALSE;
}

BOOL CWinThread::ProcessMessageFilter(int, LPMSG)
{
    return FALSE;
}

int CWinThread::Run()
{
    State& s = state();
    bool was = s.in_run;
    s.in_run = true;
    MSG msg{};
    for (;;) {
        LONG idle = 0;
        while (!::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idle++))
                break;
        }
        if (!::GetMessageA(&msg, nullptr, 0, 0)) {
            m_nExitCode = static_cast<int>(msg.wParam);
            break;
        }
        if (!PreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    s.in_run = was;
    return ExitInstance();
}

// ---- CWinApp ----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR appName)
{
    State& s = state();
    ++s.apps_constructed;
    if (!s.app)
        s.app = this;
    if (appName) {
        given_name_ = appName;
        has_given_name_ = true;
        m_pszAppName = given_name_.c_str();
    }
}

CWinApp::~CWinApp()
{
    State& s = state();
    --s.apps_constructed;
    if (s.app == this)
        s.app = nullptr;
}

BOOL CWinApp::InitApplication()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return m_nExitCode;
}

BOOL CWinApp::OnIdle(LONG count)
{
    return CWinThread::OnIdle(count);
}

void CWinApp::SetRegistryKey(LPCTSTR key)
{
    registry_key_ = key ? key : "";
    m_pszRegistryKey = registry_key_.c_str();
    profile_name_ = m_pszAppName ? m_pszAppName : "";
    m_pszProfileName = profile_name_.c_str();
}

void CWinApp::SetRegistryKey(UINT keyStringId)
{
    CString key;
    key.LoadString(keyStringId);
    SetRegistryKey(key.GetString());
}

HICON CWinApp::LoadIcon(UINT id) const
{
    return ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
}

HICON CWinApp::LoadIcon(LPCTSTR name) const
{
    return ::LoadIconA(AfxGetResourceHandle(), name);
}

HICON CWinApp::LoadStandardIcon(LPCTSTR name) const
{
    return ::LoadIconA(nullptr, name);
}

void CWinApp::SetCurrentHandles(HINSTANCE instance, LPCTSTR cmdLine, int cmdShow)
{
    State& s = state();
    m_hInstance = instance;
    s.instance = instance;
    if (!s.resources)
        s.resources = instance;
    cmd_line_ = cmdLine ? cmdLine : "";
    m_lpCmdLine = cmd_line_.data();
    m_nCmdShow = cmdShow;

    // The module path, however long it is.
    std::string path;
    for (DWORD size = 260;; size *= 2) {
        path.assign(size, '\0');
        DWORD got = ::GetModuleFileNameA(instance, path.data(), size);
        if (got == 0) {
            path.clear();
            break;
        }
        if (got < size - 1) {
            path.resize(got);
            break;
        }
    }
    afx_detail::AppNames names = afx_detail::derive_names(path);
    exe_name_ = names.exe_name;
    help_path_ = names.help_path;
    base_path_ = names.base_path;
    m_pszExeName = exe_name_.c_str();
    m_pszHelpFilePath = help_path_.c_str();

    if (has_given_name_) {
        app_name_ = given_name_;
    } else {
        CString title;
        if (title.LoadString(AFX_IDS_APP_TITLE) && !title.IsEmpty())
            app_name_ = title.str();
        else
            app_name_ = exe_name_;
    }
    m_pszAppName = app_name_.c_str();
    if (!m_pszRegistryKey) {
        profile_name_ = exe_name_ + ".INI";
        m_pszProfileName = profile_name_.c_str();
    }
}

BOOL CWinApp::InitInstance()
{
    // A resource-only library beside the executable may carry the resources in the user's
    // language: <exe without extension><LNG>.dll, then <exe without extension>LOC.dll.
    const std::string& base = base_path_;
    if (base.empty())
        return TRUE;
    std::vector<std::string> candidates;
    std::string lang = afx_detail::user_language_abbreviation();
    if (!lang.empty())
        candidates.push_back(base + lang + ".dll");
    candidates.push_back(base + "LOC.dll");
    for (const std::string& file : candidates) {
        if (HINSTANCE lib = ::LoadLibraryA(file.c_str())) {
            AfxSetResourceHandle(lib);
            break;
        }
    }
    return TRUE;
}

// ---- Globals -------------------------------------------------------------------------------------

CWinApp* AfxGetApp()
{
    return state().app;
}

CWnd* AfxGetMainWnd()
{
    CWinApp* app = AfxGetApp();
    return app ? app->GetMainWnd() : nullptr;
}

LPCTSTR AfxGetAppName()
{
    CWinApp* app = AfxGetApp();
    return app && app->m_pszAppName ? app->m_pszAppName : "";
}

BOOL AfxEnableControlContainer(void*)
{
    return TRUE;
}
