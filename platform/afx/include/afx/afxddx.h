// Dialog data exchange: DoDataExchange lists DDX_ calls that copy between members and controls.
#pragma once

#include "afx/afxstr.h"

class CWnd;

class CDataExchange {
public:
    CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate);

    BOOL m_bSaveAndValidate;  // TRUE: controls to members
    CWnd* m_pDlgWnd;
    UINT m_idLastControl = 0;
    BOOL m_bEditLastControl = FALSE;

    // The control's window; throws CNotSupportedException when the dialog has no such control.
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);
    // Puts the focus on the last prepared control (its whole text selected when it is an edit)
    // and ends the exchange by throwing CUserException.
    [[noreturn]] void Fail();
};

void DDX_Text(CDataExchange* pDX, int id, LONG& value);
void DDX_Text(CDataExchange* pDX, int id, UINT& value);
void DDX_Text(CDataExchange* pDX, int id, long& value);
void DDX_Text(CDataExchange* pDX, int id, CString& value);
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

// Writes text into a control only when it differs from what the control shows, so that an
// unchanged field keeps its caret and selection.
void AfxSetWindowText(HWND control, LPCTSTR text);

namespace afx_detail {
// The integer rule of the exchange: optional white space, one optional sign, at least one
// decimal digit; digits accumulate modulo 2^32 and reading stops at the first non-digit.
bool parse_int32(const char* text, LONG& value);
bool parse_uint32(const char* text, UINT& value);
}  // namespace afx_detail
