// Process-wide state of the framework. Internal.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "afx/afxapp.h"
#include "afx/afxtesting.h"

class CDialog;

namespace afx_detail {

// One dispatch of a message to a framework object, innermost first; the object's destructor
// marks its frames, so that a handler may free its own object. The innermost frame's message is
// the one CWnd::Default() passes on.
struct DispatchFrame {
    CWnd* wnd;
    DispatchFrame* outer;
    WPARAM wParam;
    LPARAM lParam;
    UINT message;
    bool alive;
    HWND hwnd;
};

// The permanent objects last looked up, by the low bits of their handles, in front of the
// permanent map: an entry is there only while the map holds the same pair.
struct RecentObject {
    HWND hwnd;
    CWnd* wnd;
};
constexpr unsigned kRecentObjects = 16;
inline unsigned recent_object_slot(HWND hwnd)
{
    return static_cast<unsigned>(reinterpret_cast<UINT_PTR>(hwnd) >> 2) % kRecentObjects;
}

struct State {
    CWinApp* app = nullptr;
    int apps_constructed = 0;  // alive at once; more than one is a fatal start-up error
    HINSTANCE instance = nullptr;
    HINSTANCE resources = nullptr;

    // Control notifications to this dialog are dropped (during its data exchange).
    HWND lockout_notify = nullptr;
    DispatchFrame* frames = nullptr;  // null: no message is being dispatched

    bool in_run = false;
    std::string main_window_failure;  // why the main dialog could not be created

    HHOOK filter_hook = nullptr;
    int filter_users = 0;  // framework modal loops running that want the filter hook
    int modal_depth = 0;
    CDialog* creating_dialog = nullptr;  // the modal dialog whose window is being created

    // The handle maps: framework objects bound to windows, and temporary ones made for others.
    std::unordered_map<HWND, CWnd*> permanent;
    std::unordered_map<HWND, CWnd*> temporary;
    RecentObject recent[kRecentObjects]{};

    afx::testing::Observer* observer = nullptr;
};

extern State* g_state;
State& create_state();
inline State& state()
{
    State* s = g_state;
    return s ? *s : create_state();
}

// The message filter hook is in place while a framework modal loop runs.
void acquire_message_filter();
void release_message_filter();

inline HWND safe_hwnd(const CWnd* w)
{
    return w ? w->m_hWnd : nullptr;
}

}  // namespace afx_detail
