// CDialog: a dialog window built from a template of the resources, run modally by DoModal.
#pragma once

#include <string>

#include "afx/afxwnd.h"

// Sent to a window to ask for its help context (lParam 0: its own); TRUE when it started help.
#define WM_COMMANDHELP 0x0365

class CDialog : public CWnd {
public:
    CDialog() = default;
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    explicit CDialog(LPCTSTR templateName, CWnd* parent = nullptr);

    // Creates the window from the template, runs the modal loop until EndDialog, destroys the
    // window and returns the EndDialog result; -1 when the template or the window is missing.
    virtual INT_PTR DoModal();
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

    afx_msg void OnPaint();
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);

    UINT m_nIDHelp = 0;  // help context = HID_BASE_RESOURCE + m_nIDHelp
    LPCTSTR m_lpszTemplateName = nullptr;
    CWnd* m_pParentWnd = nullptr;

    // The dialog procedure the framework gives the dialog manager.
    static INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    int m_nModalResult = -1;
    bool m_bInModalLoop = false;
    bool m_bContinueModal = false;

    DECLARE_MESSAGE_MAP()

private:
    void run_modal_loop();

    std::string template_name_;
};
