// QuorvelDlg.h : the main dialog.
#pragma once

#include "resource.h"

class CQuorvelDlg : public CDialog
{
public:
    CQuorvelDlg(CWnd* pParent = nullptr);
    ~CQuorvelDlg() override;

    enum { IDD = IDD_QUORVEL_DIALOG };

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnBnClickedCallMsg();
    afx_msg LRESULT OnShowButtonMsg(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCallMsgWithParameters(WPARAM wParam, LPARAM lParam);
    afx_msg void OnBnClickedCallMsgParams();

    DECLARE_MESSAGE_MAP()

public:
    HICON m_hIcon;
    CButton m_chkMsgOk;
    CString m_strLParam;
    LONG m_nWParam;
    LONG m_nInWParam;
    CString m_strInLParam;
    CButton m_chkParamsMsgOk;
};
