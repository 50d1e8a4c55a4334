// The application object and the framework's process-wide services.
#pragma once

#include <string>

#include "afx/afxmodule.h"
#include "afx/afxres.h"
#include "afx/afxwnd.h"

class CWinThread : public CCmdTarget {
public:
    CWinThread() = default;

    CWnd* m_pMainWnd = nullptr;

    virtual BOOL InitInstance();
    // The message loop; ends with WM_QUIT and returns ExitInstance().
    virtual int Run();
    // Idle-time work; return TRUE to be called again before the next message.
    virtual BOOL OnIdle(LONG count);
    virtual int ExitInstance();
    virtual BOOL PreTranslateMessage(MSG* msg);
    // Offered every message of the modal loops (WH_MSGFILTER): TRUE when it was handled here.
    virtual BOOL ProcessMessageFilter(int code, LPMSG msg);
    virtual CWnd* GetMainWnd() { return m_pMainWnd; }

    // What ExitInstance returns: the code of a WM_QUIT that a loop took, else 0.
    int m_nExitCode = 0;
};

class CWinApp : public CWinThread {
public:
    // The process has exactly one application object.
    explicit CWinApp(LPCTSTR appName = nullptr);
    ~CWinApp() override;

    HINSTANCE m_hInstance = nullptr;
    LPTSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWDEFAULT;
    LPCTSTR m_pszAppName = nullptr;
    LPCTSTR m_pszExeName = nullptr;
    LPCTSTR m_pszHelpFilePath = nullptr;
    LPCTSTR m_pszProfileName = nullptr;
    LPCTSTR m_pszRegistryKey = nullptr;
    // Help context of the framework message box that is up, else 0.
    DWORD m_dwPromptContext = 0;

    virtual BOOL InitApplication();
    // Loads a language resource library beside the executable if one is there.
    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL OnIdle(LONG count) override;
    BOOL ProcessMessageFilter(int code, LPMSG msg) override;

    // Records the registry key; opens and creates nothing.
    void SetRegistryKey(LPCTSTR key);
    void SetRegistryKey(UINT keyStringId);

    HICON LoadIcon(UINT id) const;
    HICON LoadIcon(LPCTSTR name) const;
    HICON LoadStandardIcon(LPCTSTR name) const;

    afx_msg void OnHelp();
    virtual void WinHelp(DWORD_PTR data, UINT command = HELP_CONTEXT);
    // Every framework message box comes here: the application name as caption, the main
    // window as owner, the prompt's help context while the box is up.
    virtual int DoMessageBox(LPCTSTR prompt, UINT type, UINT promptId);

    // Start-up: records the instance, command line and show command and derives the names.
    void SetCurrentHandles(HINSTANCE instance, LPCTSTR cmdLine, int cmdShow);

    DECLARE_MESSAGE_MAP()

private:
    std::string app_name_, exe_name_, help_path_, base_path_, profile_name_, registry_key_, cmd_line_;
    std::string given_name_;
    bool has_given_name_ = false;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
LPCTSTR AfxGetAppName();
// Installs the default support for ActiveX controls in dialogs (none are used on this platform).
BOOL AfxEnableControlContainer(void* manager = nullptr);

int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
// The string id of the resources; help context id unless helpId says otherwise.
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));

// The framework's start-up: what the process's main() runs.
int AfxWinMain(int argc, char** argv);

// Derived names for an executable path (exposed for the start-up and its tests).
namespace afx_detail {
struct AppNames {
    std::string exe_name;   // file name without folder and extension
    std::string help_path;  // full path, extension replaced by (or added as) ".HLP"
    std::string base_path;  // full path without the extension
};
AppNames derive_names(const std::string& module_path);
// Three-letter abbreviation of the user's language from LC_ALL/LC_MESSAGES/LANG, or "".
std::string user_language_abbreviation();
std::string language_abbreviation_for_locale(const std::string& locale);
}  // namespace afx_detail
