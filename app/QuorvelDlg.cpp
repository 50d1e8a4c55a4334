// QuorvelDlg.cpp : the main dialog, its data and its data exchange.
#include <afxwin.h>

#include "Quorvel.h"
#include "QuorvelDlg.h"

CQuorvelDlg::CQuorvelDlg(CWnd* pParent)
    : CDialog(CQuorvelDlg::IDD, pParent)
    , m_strLParam(_T(""))
    , m_nWParam(0)
    , m_nInWParam(0)
    , m_strInLParam(_T(""))
{
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

CQuorvelDlg::~CQuorvelDlg()
{
}

void CQuorvelDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CHK_MSG_OK, m_chkMsgOk);
    DDX_Text(pDX, IDC_EDIT_LPARAM, m_strLParam);
    DDX_Text(pDX, IDC_EDIT_WPARAM, m_nWParam);
    DDX_Text(pDX, IDC_EDIT_IN_WPARAM, m_nInWParam);
    DDX_Text(pDX, IDC_EDIT_IN_LPARAM, m_strInLParam);
    DDX_Control(pDX, IDC_CHK_PARAMS_MSG_OK, m_chkParamsMsgOk);
}

BEGIN_MESSAGE_MAP(CQuorvelDlg, CDialog)
END_MESSAGE_MAP()

BOOL CQuorvelDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    // Set the icon for this dialog: big and small are the same image.
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    return TRUE;  // let the dialog manager put the focus on the first control
}
