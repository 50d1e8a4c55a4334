// CWnd: a C++ object bound to a window handle, receiving the window's messages through its
// message map.
#pragma once

#include <typeinfo>

#include "afx/afxgeom.h"
#include "afx/afxmsgmap.h"
#include "afx/afxstr.h"

class CDataExchange;
namespace afx_detail {
struct State;
}

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    // Destroys a window that is still attached, and stops being the application's main window.
    ~CWnd() override;

    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // The permanent object of hwnd, or null.
    static CWnd* FromHandlePermanent(HWND hwnd);
    // The permanent object of hwnd, or a temporary one that lives until the next idle time.
    static CWnd* FromHandle(HWND hwnd);
    // Frees the temporary objects; the framework calls it when its loops go idle.
    static void DeleteTempMap();

    BOOL Attach(HWND hwnd);
    HWND Detach();
    // Attaches and routes the window's messages through this object (its window procedure
    // becomes the framework's; the previous one serves Default()).
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Data exchange between the members and the controls: TRUE reads (and validates),
    // FALSE writes. Returns FALSE when the exchange stopped early.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    BOOL ShowWindow(int cmd);
    BOOL DestroyWindow();
    HICON SetIcon(HICON icon, BOOL bigIcon);
    HICON GetIcon(BOOL bigIcon) const;
    void GetClientRect(LPRECT rect) const;
    void GetWindowRect(LPRECT rect) const;
    void SetWindowText(LPCTSTR text);
    int GetWindowText(LPTSTR buffer, int maxCount) const;
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const;
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    CWnd* GetParent() const;
    CWnd* SetFocus();
    static CWnd* GetFocus();
    void Invalidate(BOOL erase = TRUE);
    void UpdateWindow();
    int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);
    DWORD GetStyle() const;

    // Hands the message being processed to the previous window procedure.
    LRESULT Default();

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual void DoDataExchange(CDataExchange* pDX);
    // After the last message of the window (WM_NCDESTROY), once the object is detached.
    virtual void PostNcDestroy();

    // The framework's window procedure.
    static LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // Called after WM_NCDESTROY has been handled: detaches the object.
    virtual void OnNcDestroy();

    WNDPROC m_pfnSuper = nullptr;

    DECLARE_MESSAGE_MAP()

private:
    friend LRESULT AfxCallWndProc(CWnd* wnd, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT dispatch_any(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT dispatch(afx_detail::State& s, CWnd* wnd, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT window_proc(UINT message, WPARAM wParam, LPARAM lParam);
    BOOL map_message(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    void remove_from_maps();

    bool temporary_ = false;
    // The message map last found for this object, and the dynamic type it was found for.
    const std::type_info* map_type_ = nullptr;
    const AFX_MSGMAP* map_ = nullptr;
    // For the window procedure's short way: that type again when it keeps the framework's
    // WindowProc and OnWndMsg (else null), and its map's cache.
    const std::type_info* short_type_ = nullptr;
    const afx_detail::MapCache* short_cache_ = nullptr;
};

// Dispatches one message to wnd: the message map, else Default(). Framework exceptions thrown
// by a handler are reported here and the message counts as handled.
LRESULT AfxCallWndProc(CWnd* wnd, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
