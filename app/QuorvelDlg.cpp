// QuorvelDlg.cpp : the main dialog: its data, its data exchange and its handlers.
#include <afxwin.h>

#include <exception>

#include "Quorvel.h"
#include "QuorvelDlg.h"
#include "QuorvelMessages.h"

namespace {

// The payload of one click of "Call Window Message with Parameter Passing". Its two objects
// belong to the click until the dialog's own send of them is delivered; the receiver then
// claims them and frees them. Whatever no receiver claimed (the send reached no handler, or the
// click ended early for want of memory) is freed with the record.
class CParamsPayload
{
public:
    explicit CParamsPayload(CQuorvelDlg* pDlg) : m_pDlg(pDlg), m_pOuter(s_pInnermost) { s_pInnermost = this; }
    ~CParamsPayload()
    {
        s_pInnermost = m_pOuter;
        delete m_pnWParam;
        delete m_pstrLParam;
    }
    CParamsPayload(const CParamsPayload&) = delete;
    CParamsPayload& operator=(const CParamsPayload&) = delete;

    // From here on a receiver may claim the objects: the dialog is about to send them.
    void BeginSend() { m_bSending = true; }

    // TRUE when wParam and lParam are the payload that pDlg is sending at this moment; the
    // caller then owns both objects. A message posted, sent from elsewhere or sent with any
    // other values carries addresses that mean nothing here.
    static BOOL Claim(CQuorvelDlg* pDlg, WPARAM wParam, LPARAM lParam)
    {
        CParamsPayload* p = s_pInnermost;
        if (!p || p->m_pDlg != pDlg || !p->m_bSending || !p->m_pnWParam || !p->m_pstrLParam ||
            reinterpret_cast<WPARAM>(p->m_pnWParam) != wParam || reinterpret_cast<LPARAM>(p->m_pstrLParam) != lParam)
            return FALSE;
        p->m_pnWParam = nullptr;
        p->m_pstrLParam = nullptr;
        return TRUE;
    }

    // The receiver's hold on a payload it claimed. The receiver frees both objects itself as
    // its last steps; should an exception cut it short before then (its copy of the text can
    // run out of memory), the claim frees them on the way out, since the sender has let go.
    class CClaim
    {
    public:
        CClaim(CQuorvelDlg* pDlg, WPARAM wParam, LPARAM lParam)
            : m_bClaimed(Claim(pDlg, wParam, lParam))
            , m_nExceptions(std::uncaught_exceptions())
            , m_pnWParam(reinterpret_cast<LONG*>(wParam))
            , m_pstrLParam(reinterpret_cast<CString*>(lParam))
        {
        }
        ~CClaim()
        {
            if (m_bClaimed && std::uncaught_exceptions() > m_nExceptions) {
                delete m_pnWParam;
                delete m_pstrLParam;
            }
        }
        CClaim(const CClaim&) = delete;
        CClaim& operator=(const CClaim&) = delete;
        explicit operator bool() const { return m_bClaimed; }
        // The handler freed both objects itself: nothing is left for the guard to free.
        void Release() { m_bClaimed = FALSE; }

    private:
        BOOL m_bClaimed;
        int m_nExceptions;
        LONG* m_pnWParam;
        CString* m_pstrLParam;
    };

    LONG* m_pnWParam = nullptr;
    CString* m_pstrLParam = nullptr;

private:
    CQuorvelDlg* m_pDlg;
    CParamsPayload* m_pOuter;
    bool m_bSending = false;
    static thread_local CParamsPayload* s_pInnermost;
};

thread_local CParamsPayload* CParamsPayload::s_pInnermost = nullptr;

}  // namespace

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
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_BTN_CALL_MSG, OnBnClickedCallMsg)
    ON_REGISTERED_MESSAGE(UWM_ON_CLICK_SHOW_BUTTON, OnShowButtonMsg)
    ON_REGISTERED_MESSAGE(UWM_CALL_MSG_WITH_PARAMETERS, OnCallMsgWithParameters)
    ON_BN_CLICKED(IDC_BTN_CALL_MSG_PARAMS, OnBnClickedCallMsgParams)
END_MESSAGE_MAP()

BOOL CQuorvelDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    // Set the icon for this dialog: big and small are the same image.
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    return TRUE;  // let the dialog manager put the focus on the first control
}

// While minimized the dialog shows its icon, centred in the client area; otherwise it paints as
// any dialog does.
void CQuorvelDlg::OnPaint()
{
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }

    CPaintDC dc(this);  // ends painting on every way out

    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

    // Centre the icon; the odd pixel of an odd surplus goes left and above.
    int cxIcon = GetSystemMetrics(SM_CXICON);
    int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    int x = (rect.Width() - cxIcon + 1) / 2;
    int y = (rect.Height() - cyIcon + 1) / 2;

    dc.DrawIcon(x, y, m_hIcon);
}

// The system shows this while the user drags the minimized dialog.
HCURSOR CQuorvelDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

void CQuorvelDlg::OnBnClickedCallMsg()
{
    SendMessage(UWM_ON_CLICK_SHOW_BUTTON, 0, 0);
}

LRESULT CQuorvelDlg::OnShowButtonMsg(WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    m_chkMsgOk.EnableWindow(TRUE);
    m_chkMsgOk.SetCheck(BST_CHECKED);
    return 0;
}

void CQuorvelDlg::OnBnClickedCallMsgParams()
{
    CParamsPayload payload(this);
    payload.m_pnWParam = new LONG;
    payload.m_pstrLParam = new CString;

    UpdateData(TRUE);

    *payload.m_pnWParam = m_nWParam;
    payload.m_pstrLParam->Format(_T("%s"), (LPCTSTR)m_strLParam);

    // The receiver claims both objects and frees them before the send returns.
    payload.BeginSend();
    SendMessage(UWM_CALL_MSG_WITH_PARAMETERS, reinterpret_cast<WPARAM>(payload.m_pnWParam),
                reinterpret_cast<LPARAM>(payload.m_pstrLParam));
}

LRESULT CQuorvelDlg::OnCallMsgWithParameters(WPARAM wParam, LPARAM lParam)
{
    CParamsPayload::CClaim claim(this, wParam, lParam);
    if (!claim)
        return 0;

    m_chkParamsMsgOk.EnableWindow(TRUE);
    m_chkParamsMsgOk.SetCheck(BST_CHECKED);

    LONG* pnWParam = reinterpret_cast<LONG*>(wParam);
    CString* pstrLParam = reinterpret_cast<CString*>(lParam);
    m_nInWParam = *pnWParam;
    m_strInLParam = *pstrLParam;

    UpdateData(FALSE);

    delete pnWParam;
    delete pstrLParam;
    claim.Release();
    return 0;
}
