// CWnd: the handle maps, subclassing, and the window-bound operations.
#include "afx/afxwnd.h"

#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "afx/afxapp.h"
#include "afx/afxdialog.h"
#include "afx/afxexcept.h"
#include "state.h"

namespace {

std::unordered_map<HWND, CWnd*>& permanent_map()
{
    return afx_detail::state().permanent;
}

std::unordered_map<HWND, CWnd*>& temporary_map()
{
    return afx_detail::state().temporary;
}

[[gnu::noinline]] CWnd* find_and_remember(afx_detail::State& s, HWND hwnd)
{
    auto it = s.permanent.find(hwnd);
    if (it == s.permanent.end())
        return nullptr;
    s.recent[afx_detail::recent_object_slot(hwnd)] = {hwnd, it->second};
    return it->second;
}

// The framework's window procedure looks its object up here: a recent one is found inline.
inline CWnd* find_permanent(afx_detail::State& s, HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    const afx_detail::RecentObject& recent = s.recent[afx_detail::recent_object_slot(hwnd)];
    if (recent.hwnd == hwnd)
        return recent.wnd;
    return find_and_remember(s, hwnd);
}

// Whether a message is being dispatched to w further up the stack.
bool dispatching(const CWnd* w)
{
    for (const afx_detail::DispatchFrame* f = afx_detail::state().frames; f; f = f->outer) {
        if (f->wnd == w && f->alive)
            return true;
    }
    return false;
}

}  // namespace

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::~CWnd()
{
    for (afx_detail::DispatchFrame* f = afx_detail::state().frames; f; f = f->outer) {
        if (f->wnd == this)
            f->alive = false;
    }
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this)
        app->m_pMainWnd = nullptr;
    if (temporary_) {
        m_hWnd = nullptr;
        return;
    }
    if (m_hWnd && permanent_map().count(m_hWnd) && permanent_map()[m_hWnd] == this) {
        // The window outlives its object: it goes with it, but no longer through this object.
        HWND hwnd = m_hWnd;
        UnsubclassWindow();
        remove_from_maps();
        m_hWnd = nullptr;
        if (::IsWindow(hwnd))
            ::DestroyWindow(hwnd);
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd)
{
    return find_permanent(afx_detail::state(), hwnd);
}

CWnd* CWnd::FromHandle(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    if (CWnd* w = FromHandlePermanent(hwnd))
        return w;
    auto& temps = temporary_map();
    auto it = temps.find(hwnd);
    if (it != temps.end())
        return it->second;
    CWnd* w = new CWnd;
    w->m_hWnd = hwnd;
    w->temporary_ = true;
    temps.emplace(hwnd, w);
    return w;
}

void CWnd::DeleteTempMap()
{
    auto& temps = temporary_map();
    for (auto it = temps.begin(); it != temps.end();) {
        CWnd* w = it->second;
        if (dispatching(w)) {
            ++it;
            continue;
        }
        it = temps.erase(it);
        w->m_hWnd = nullptr;
        delete w;
    }
}

void CWnd::remove_from_maps()
{
    auto& map = permanent_map();
    auto it = map.find(m_hWnd);
    if (it != map.end() && it->second == this) {
        afx_detail::RecentObject& recent = afx_detail::state().recent[afx_detail::recent_object_slot(m_hWnd)];
        if (recent.hwnd == m_hWnd)
            recent = {};
        map.erase(it);
    }
}

BOOL CWnd::Attach(HWND hwnd)
{
    if (!hwnd || m_hWnd || FromHandlePermanent(hwnd))
        return FALSE;
    m_hWnd = hwnd;
    // A temporary object for the same handle stays until idle time, but is no longer found.
    permanent_map()[hwnd] = this;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND hwnd = m_hWnd;
    if (hwnd)
        remove_from_maps();
    m_hWnd = nullptr;
    return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd)
{
    if (!::IsWindow(hwnd) || !Attach(hwnd))
        return FALSE;
    WNDPROC previous = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
    if (previous != &CWnd::AfxWndProc) {
        m_pfnSuper = previous;
        ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::AfxWndProc));
    }
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    HWND control = ::GetDlgItem(afx_detail::safe_hwnd(parent), static_cast<int>(id));
    return control ? SubclassWindow(control) : FALSE;
}

HWND CWnd::UnsubclassWindow()
{
    if (m_hWnd && m_pfnSuper && ::IsWindow(m_hWnd)) {
        if (reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC)) == &CWnd::AfxWndProc)
            ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    }
    m_pfnSuper = nullptr;
    return Detach();
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendDlgItemMessageA(m_hWnd, id, message, wParam, lParam);
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    return ::EnableWindow(m_hWnd, enable);
}

BOOL CWnd::IsWindowEnabled() const
{
    return ::IsWindowEnabled(m_hWnd);
}

BOOL CWnd::IsWindowVisible() const
{
    return ::IsWindowVisible(m_hWnd);
}

BOOL CWnd::IsIconic() const
{
    return ::IsIconic(m_hWnd);
}

BOOL CWnd::ShowWindow(int cmd)
{
    return ::ShowWindow(m_hWnd, cmd);
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon)
{
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL bigIcon) const
{
    return reinterpret_cast<HICON>(::SendMessageA(m_hWnd, WM_GETICON, bigIcon ? ICON_BIG : ICON_SMALL, 0));
}

void CWnd::GetClientRect(LPRECT rect) const
{
    ::GetClientRect(m_hWnd, rect);
}

void CWnd::GetWindowRect(LPRECT rect) const
{
    ::GetWindowRect(m_hWnd, rect);
}

void CWnd::SetWindowText(LPCTSTR text)
{
    ::SetWindowTextA(m_hWnd, text);
}

int CWnd::GetWindowText(LPTSTR buffer, int maxCount) const
{
    return ::GetWindowTextA(m_hWnd, buffer, maxCount);
}

void CWnd::GetWindowText(CString& text) const
{
    int length = ::GetWindowTextLengthA(m_hWnd);
    char* buffer = text.GetBufferSetLength(length + 1);
    int got = ::GetWindowTextA(m_hWnd, buffer, length + 1);
    text.ReleaseBuffer(got > 0 ? got : 0);
}

int CWnd::GetWindowTextLength() const
{
    return ::GetWindowTextLengthA(m_hWnd);
}

CWnd* CWnd::GetDlgItem(int id) const
{
    return FromHandle(::GetDlgItem(m_hWnd, id));
}

int CWnd::GetDlgCtrlID() const
{
    return ::GetDlgCtrlID(m_hWnd);
}

CWnd* CWnd::GetParent() const
{
    return FromHandle(::GetParent(m_hWnd));
}

CWnd* CWnd::SetFocus()
{
    return FromHandle(::SetFocus(m_hWnd));
}

CWnd* CWnd::GetFocus()
{
    return FromHandle(::GetFocus());
}

void CWnd::Invalidate(BOOL erase)
{
    ::InvalidateRect(m_hWnd, nullptr, erase);
}

void CWnd::UpdateWindow()
{
    ::UpdateWindow(m_hWnd);
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type)
{
    return ::MessageBoxA(m_hWnd, text, caption ? caption : AfxGetAppName(), type);
}

DWORD CWnd::GetStyle() const
{
    return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE));
}

// ---- Dispatch -------------------------------------------------------------------------------

LRESULT CWnd::Default()
{
    const afx_detail::DispatchFrame* f = afx_detail::state().frames;
    if (!f)
        return DefWindowProc(0, 0, 0);
    return DefWindowProc(f->message, f->wParam, f->lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper)
        return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

namespace {

#if defined(__GNUC__) && !defined(__clang__)
// Whether a virtual call of CWnd's `member` on `wnd` reaches CWnd's own function, by GCC's
// documented extension for bound pointers to member functions: the dispatch runs the framework's
// own WindowProc and OnWndMsg in its frame when a class keeps them, and calls them virtually when
// it overrides them. (The function's address comes from the constant `&CWnd::member`; a pointer
// to member held in a variable would give its vtable offset instead.)
#pragma GCC diagnostic ignored "-Wpmf-conversions"
using AnyFunction = void (*)();
#define AFX_KEEPS(wnd, member) \
    (reinterpret_cast<AnyFunction>((wnd)->*(&CWnd::member)) == reinterpret_cast<AnyFunction>(&CWnd::member))
#else
#define AFX_KEEPS(wnd, member) false
#endif
}  // namespace

// What CWnd::OnWndMsg does, in the frame of its caller.
[[gnu::always_inline]] inline BOOL CWnd::map_message(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_COMMAND) [[unlikely]] {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        *result = 1;
        return TRUE;
    }
    // The map belongs to the object's dynamic type, which changes while the object is being built
    // and unmade: it is asked for again whenever the type is not the one it was found for.
    const std::type_info* type = &typeid(*this);
    if (type != map_type_) [[unlikely]] {
        map_ = GetMessageMap();
        map_type_ = type;
        short_cache_ = map_ ? map_->cache : nullptr;
        short_type_ = short_cache_ && AFX_KEEPS(this, WindowProc) && AFX_KEEPS(this, OnWndMsg) ? type : nullptr;
    }
    const AFX_MSGMAP_ENTRY* entry = AfxFindMessageEntry(map_, message, 0, 0);
    if (!entry)
        return FALSE;
    *result = entry->pfn(this, wParam, lParam);
    return TRUE;
}

// What CWnd::WindowProc does, in the frame of its caller; an override of OnWndMsg is called.
[[gnu::always_inline]] inline LRESULT CWnd::window_proc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    const BOOL handled = AFX_KEEPS(this, OnWndMsg) ? map_message(message, wParam, lParam, &result)
                                                      : OnWndMsg(message, wParam, lParam, &result);
    if (!handled)
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return window_proc(message, wParam, lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    return map_message(message, wParam, lParam, result);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam);
    int code = HIWORD(wParam);
    HWND control = reinterpret_cast<HWND>(lParam);
    if (!control) {
        code = CN_COMMAND;
    } else if (m_hWnd && afx_detail::state().lockout_notify == m_hWnd) {
        return TRUE;  // a notification during this window's data exchange: dropped
    }
    return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

void CWnd::DoDataExchange(CDataExchange*)
{
}

void CWnd::PostNcDestroy()
{
}

void CWnd::OnNcDestroy()
{
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        if (afx_detail::state().in_run)
            ::PostQuitMessage(0);
        app->m_pMainWnd = nullptr;
    }
    m_pfnSuper = nullptr;
    Detach();
    PostNcDestroy();
}

namespace {

// A handler's framework exception: reported, and the message counts as handled. Reporting
// needs memory too (the text, the record, the box's windows); a failure there is dropped, so
// that nothing leaves the window procedure and the window goes on running.
void report_handler_exception(CException* e)
{
    if (dynamic_cast<CUserException*>(e))
        return;  // the user has been told already
    try {
        if (dynamic_cast<CMemoryException*>(e)) {
            // Memory has just run out: the text goes on the stack.
            char text[256];
            int got = ::LoadStringA(AfxGetResourceHandle(), AFX_IDP_FAILED_MEMORY_ALLOC, text, sizeof text);
            if (got <= 0 && AfxGetInstanceHandle() != AfxGetResourceHandle())
                got = ::LoadStringA(AfxGetInstanceHandle(), AFX_IDP_FAILED_MEMORY_ALLOC, text, sizeof text);
            if (got <= 0)
                text[0] = '\0';
            AfxMessageBox(text, MB_ICONEXCLAMATION | MB_SYSTEMMODAL, AFX_IDP_FAILED_MEMORY_ALLOC);
            return;
        }
        e->ReportError(MB_ICONEXCLAMATION, AFX_IDP_INTERNAL_FAILURE);
    } catch (CException* again) {
        again->Delete();
    }
}

[[gnu::cold, gnu::noinline]] void handle_exception(CException* e, HWND hwnd, UINT message)
{
    // Validated before the report: the box's loop would otherwise ask it to paint again at once,
    // and a handler that fails before it begins painting would fail for ever.
    if (message == WM_PAINT)
        ::ValidateRect(hwnd, nullptr);
    report_handler_exception(e);
    e->Delete();
}

}  // namespace

// The whole of a dispatch happens in this one frame: the object is marked as dispatching (its
// destructor marks the frame, so that a handler may free its own object), the message goes
// through WindowProc, and the object is touched afterwards only if it still exists.
[[gnu::always_inline]] inline LRESULT CWnd::dispatch(afx_detail::State& s, CWnd* wnd, HWND hwnd, UINT message,
                                                      WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    bool alive;
    {
        // Undone on every way out (on the state, which exists while a dispatch runs).
        struct Frame {
            afx_detail::DispatchFrame f;
            ~Frame() { afx_detail::g_state->frames = f.outer; }
        } frame{{wnd, s.frames, wParam, lParam, message, true, hwnd}};
        s.frames = &frame.f;
        try {
            result = AFX_KEEPS(wnd, WindowProc) ? wnd->window_proc(message, wParam, lParam)
                                                   : wnd->WindowProc(message, wParam, lParam);
        } catch (CException* e) {
            handle_exception(e, hwnd, message);
            result = 0;
        }
        alive = frame.f.alive;
    }
    if (message == WM_NCDESTROY && alive && wnd->m_hWnd == hwnd) [[unlikely]]
        wnd->OnNcDestroy();
    return result;
}

// Every message that the common case below does not take.
[[gnu::noinline]] LRESULT CWnd::dispatch_any(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    afx_detail::State& s = afx_detail::state();
    CWnd* w = find_permanent(s, hwnd);
    if (!w) [[unlikely]]
        return ::DefWindowProcA(hwnd, message, wParam, lParam);
    return dispatch(s, w, hwnd, message, wParam, lParam);
}

// The common case, a recent object of a class that keeps the framework's WindowProc and
// OnWndMsg and a message whose handler its map has found before, goes straight to the handler.
// Nothing but the frame is needed once the handler returns, and the frame is read back from
// memory, so that this function keeps no registers of its caller; the rest is handed on whole.
LRESULT CALLBACK CWnd::AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    afx_detail::State* s = afx_detail::g_state;
    if (!s || !hwnd) [[unlikely]]
        return dispatch_any(hwnd, message, wParam, lParam);
    const afx_detail::RecentObject& recent = s->recent[afx_detail::recent_object_slot(hwnd)];
    CWnd* w = recent.wnd;
    if (recent.hwnd != hwnd || w->short_type_ != &typeid(*w)) [[unlikely]]
        return dispatch_any(hwnd, message, wParam, lParam);
    const afx_detail::Thunk handler = afx_detail::find_direct_handler(*w->short_cache_, message);
    if (!handler) [[unlikely]]
        return dispatch_any(hwnd, message, wParam, lParam);

    struct Frame {
        afx_detail::DispatchFrame f;
        ~Frame() { afx_detail::g_state->frames = f.outer; }
    } frame{{w, s->frames, wParam, lParam, message, true, hwnd}};
    s->frames = &frame.f;
    try {
        return handler(w, wParam, lParam);
    } catch (CException* e) {
        handle_exception(e, frame.f.hwnd, frame.f.message);
        return 0;
    }
}

LRESULT AfxCallWndProc(CWnd* wnd, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CWnd::dispatch(afx_detail::state(), wnd, hwnd, message, wParam, lParam);
}
