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
// marks its frames, so that a handler may free its own object.
struct DispatchFrame {
    CWnd* wnd;
    bool alive;
    DispatchFrame* outer;
};

struct State {
    CWinApp* app = nullptr;
    int apps_constructed = 0;  // alive at once; more than one is a fatal start-up error
    HINSTANCE instance = nullptr;
    HINSTANCE resources = nullptr;

    // Control notifications to this dialog are dropped (during its data exchange).
    HWND lockout_notify = nullptr;
    // The message being dispatched by AfxCallWndProc, for CWnd::Default().
    MSG current{};
    int dispatch_depth = 0;
    DispatchFrame* frames = nullptr;

    bool in_run = false;
    std::string main_window_failure;  // why the main dialog could not be created

    HHOOK filter_hook = nullptr;
    int filter_users = 0;  // framework modal loops running that want the filter hook
    int modal_depth = 0;
    CDialog* creating_dialog = nullptr;  // the modal dialog whose window is being created

    // The handle maps: framework objects bound to windows, and temporary ones made for others.
    std::unordered_map<HWND, CWnd*> permanent;
    std::unordered_map<HWND, CWnd*> temporary;

    afx::testing::Observer* observer = nullptr;
};

State& state();

// The message filter hook is in place while a framework modal loop runs.
void acquire_message_filter();
void release_message_filter();

inline HWND safe_hwnd(const CWnd* w)
{
    return w ? w->m_hWnd : nullptr;
}

}  // namespace afx_detail
