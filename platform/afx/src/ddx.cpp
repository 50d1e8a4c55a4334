// UpdateData and the DDX_ functions.
#include "afx/afxddx.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "afx/afxapp.h"
#include "afx/afxexcept.h"
#include "state.h"

namespace afx_detail {

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Sign and digits after the leading blanks; false when no digit follows the optional sign.
bool parse_digits(const char* text, bool& negative, std::uint32_t& magnitude)
{
    const char* p = text ? text : "";
    while (is_blank(*p))
        ++p;
    negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (!is_digit(*p))
        return false;
    std::uint32_t v = 0;
    for (; is_digit(*p); ++p)
        v = v * 10u + static_cast<std::uint32_t>(*p - '0');
    magnitude = v;
    return true;
}

}  // namespace

bool parse_int32(const char* text, LONG& value)
{
    bool negative;
    std::uint32_t v;
    if (!parse_digits(text, negative, v))
        return false;
    if (negative)
        v = 0u - v;
    value = static_cast<LONG>(v);
    return true;
}

bool parse_uint32(const char* text, UINT& value)
{
    bool negative;
    std::uint32_t v;
    if (!parse_digits(text, negative, v) || negative)
        return false;
    value = v;
    return true;
}

}  // namespace afx_detail

// ---- CDataExchange ---------------------------------------------------------------------------

CDataExchange::CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlgWnd)
{
}

HWND CDataExchange::PrepareCtrl(int id)
{
    HWND control = ::GetDlgItem(afx_detail::safe_hwnd(m_pDlgWnd), id);
    if (!control)
        AfxThrowNotSupportedException();
    m_idLastControl = static_cast<UINT>(id);
    m_bEditLastControl = FALSE;
    return control;
}

HWND CDataExchange::PrepareEditCtrl(int id)
{
    HWND control = PrepareCtrl(id);
    m_bEditLastControl = TRUE;
    return control;
}

void CDataExchange::Fail()
{
    if (m_bSaveAndValidate && m_idLastControl != 0) {
        HWND control = ::GetDlgItem(afx_detail::safe_hwnd(m_pDlgWnd), static_cast<int>(m_idLastControl));
        if (control) {
            ::SetFocus(control);
            if (m_bEditLastControl)
                ::SendMessageA(control, EM_SETSEL, 0, -1);
        }
    }
    AfxThrowUserException();
}

// ---- UpdateData ------------------------------------------------------------------------------

BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    afx_detail::State& s = afx_detail::state();
    CDataExchange dx(this, saveAndValidate);

    // Control notifications to this window are dropped until the exchange is over, its
    // message boxes included.
    struct Lockout {
        afx_detail::State& s;
        HWND previous;
        ~Lockout() { s.lockout_notify = previous; }
    } lockout{s, s.lockout_notify};
    s.lockout_notify = m_hWnd;

    try {
        DoDataExchange(&dx);
        return TRUE;
    } catch (CUserException* e) {
        e->Delete();  // the user has been told
    } catch (CException* e) {
        e->ReportError(MB_ICONEXCLAMATION, AFX_IDP_INTERNAL_FAILURE);
        e->Delete();
    }
    return FALSE;
}

// ---- DDX_ -------------------------------------------------------------------------------------

void AfxSetWindowText(HWND control, LPCTSTR text)
{
    if (!text)
        text = "";
    std::size_t length = std::strlen(text);
    if (length <= 255) {
        char current[256];
        current[0] = '\0';
        int got = ::GetWindowTextA(control, current, sizeof current);
        // The length check also catches a longer text whose first 255 characters match.
        if (got == static_cast<int>(length) && ::GetWindowTextLengthA(control) == got &&
            std::memcmp(current, text, length) == 0)
            return;
    }
    ::SetWindowTextA(control, text);
}

namespace {

// Reads at most the first 63 characters of the control, as the exchange always has.
void read_number_text(HWND control, char (&buffer)[64])
{
    buffer[0] = '\0';
    ::GetWindowTextA(control, buffer, sizeof buffer);
    buffer[63] = '\0';
}

void write_number(HWND control, long value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%ld", value);
    AfxSetWindowText(control, text);
}

}  // namespace

void DDX_Text(CDataExchange* pDX, int id, LONG& value)
{
    HWND control = pDX->PrepareEditCtrl(id);
    if (!pDX->m_bSaveAndValidate) {
        write_number(control, value);
        return;
    }
    char text[64];
    read_number_text(control, text);
    LONG read;
    if (!afx_detail::parse_int32(text, read)) {
        AfxMessageBox(AFX_IDP_PARSE_INT, MB_ICONEXCLAMATION);
        pDX->Fail();
    }
    value = read;
}

void DDX_Text(CDataExchange* pDX, int id, long& value)
{
    LONG narrow = static_cast<LONG>(value);
    DDX_Text(pDX, id, narrow);
    if (pDX->m_bSaveAndValidate)
        value = narrow;
}

void DDX_Text(CDataExchange* pDX, int id, UINT& value)
{
    HWND control = pDX->PrepareEditCtrl(id);
    if (!pDX->m_bSaveAndValidate) {
        char text[32];
        std::snprintf(text, sizeof text, "%u", value);
        AfxSetWindowText(control, text);
        return;
    }
    char text[64];
    read_number_text(control, text);
    UINT read;
    if (!afx_detail::parse_uint32(text, read)) {
        AfxMessageBox(AFX_IDP_PARSE_UINT, MB_ICONEXCLAMATION);
        pDX->Fail();
    }
    value = read;
}

void DDX_Text(CDataExchange* pDX, int id, CString& value)
{
    HWND control = pDX->PrepareEditCtrl(id);
    if (!pDX->m_bSaveAndValidate) {
        AfxSetWindowText(control, value.GetString());
        return;
    }
    int length = ::GetWindowTextLengthA(control);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    int got = ::GetWindowTextA(control, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    value = CString(text);
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control)
{
    if (control.m_hWnd)
        return;
    HWND window = pDX->PrepareCtrl(id);
    if (!control.SubclassWindow(window))
        AfxThrowNotSupportedException();
}
