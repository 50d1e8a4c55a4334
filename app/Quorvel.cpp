// Quorvel.cpp : the application object and its start-up.
#include <afxwin.h>
#include <afxdisp.h>

#include "Quorvel.h"
#include "QuorvelDlg.h"
#include "QuorvelMessages.h"  // registers both messages before theApp below is constructed

BEGIN_MESSAGE_MAP(CQuorvelApp, CWinApp)
    ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CQuorvelApp::CQuorvelApp()
{
}

CQuorvelApp::~CQuorvelApp()
{
}

// The one and only application object.
CQuorvelApp theApp;

BOOL CQuorvelApp::InitInstance()
{
    InitCommonControls();

    CWinApp::InitInstance();

    AfxEnableControlContainer();

    SetRegistryKey(_T("Local AppWizard-Generated Applications"));

    CQuorvelDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();

    // The dialog has closed: end the application rather than start its message pump.
    return FALSE;
}
