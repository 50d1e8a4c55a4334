// Device contexts: CDC wraps an HDC; CPaintDC brackets a paint cycle; CClientDC draws outside one.
#pragma once

#include "afx/afxexcept.h"
#include "afx/afxgeom.h"
#include "afx/afxstr.h"

// Holds a device context handle, null at first, and declares the drawing calls beside it. The two
// derived classes are built from a window and override the destructor, so their closing work runs
// when the object goes out of scope. Each also has a field for the window's handle, since a
// destructor takes no argument.
class CWnd;

class CDC {
public:
    CDC() = default;
    // Leaves m_hDC alone, so a handle put into a plain CDC stays the caller's to release.
    virtual ~CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;

    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    BOOL Attach(HDC dc);
    HDC Detach();

    BOOL DrawIcon(int x, int y, HICON icon);
    BOOL DrawIcon(POINT point, HICON icon);
    void FillRect(LPCRECT rect, HBRUSH brush);
    void FillSolidRect(LPCRECT rect, COLORREF color);
    BOOL TextOut(int x, int y, LPCTSTR text, int count);
    BOOL TextOut(int x, int y, const CString& text);
    int DrawText(const CString& text, LPRECT rect, UINT format);
    CSize GetTextExtent(const CString& text) const;
    COLORREF SetTextColor(COLORREF color);
    COLORREF SetBkColor(COLORREF color);
    int SetBkMode(int mode);
    HGDIOBJ SelectObject(HGDIOBJ object);
    BOOL Rectangle(int left, int top, int right, int bottom);
    CPoint MoveTo(int x, int y);
    BOOL LineTo(int x, int y);
    COLORREF SetPixel(int x, int y, COLORREF color);
    COLORREF GetPixel(int x, int y) const;
};

class CPaintDC : public CDC {
public:
    // Begins painting wnd (BeginPaint); throws CResourceException when no DC can be had.
    explicit CPaintDC(CWnd* wnd);
    // Ends painting (EndPaint).
    ~CPaintDC() override;

    // BeginPaint fills this and EndPaint needs it again, so it lives as long as the object.
    PAINTSTRUCT m_ps{};

protected:
    HWND m_hWnd = nullptr;
};

class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

protected:
    HWND m_hWnd = nullptr;
};
