// Small templates and a recording dialog procedure for the dialog-manager and control tests.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dialog/template_writer.h"
#include "driver.h"
#include "win32/windows.h"

namespace qtest {

constexpr WORD kButton = 0x0080;
constexpr WORD kEdit = 0x0081;
constexpr WORD kStatic = 0x0082;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// A template in the shape of the program's dialogs: popup, caption, "MS Shell Dlg" 8.
inline win32::dlg::TemplateWriter dialog_template(short cx = 200, short cy = 100, short x = 0, short y = 0,
                                                  DWORD extra_style = 0)
{
    win32::dlg::TemplateWriter w(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT |
                                     extra_style,
                                 0, x, y, cx, cy, "Test");
    w.font(8, "MS Shell Dlg");
    return w;
}

// What the dialog procedure saw, and what it does: ends the dialog on IDOK and IDCANCEL.
struct DialogLog {
    HWND dialog = nullptr;
    std::vector<std::pair<int, int>> commands;  // (id, notification code)
    std::vector<HWND> senders;                  // lParam of each command
    std::function<void(HWND, int, int)> on_command;
    bool end_on_ok_cancel = true;
};

inline DialogLog* g_log = nullptr;

inline INT_PTR CALLBACK logging_dialog_proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!g_log)
        return FALSE;
    switch (msg) {
    case WM_INITDIALOG:
        g_log->dialog = dlg;
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wParam), code = HIWORD(wParam);
        g_log->commands.emplace_back(id, code);
        g_log->senders.push_back(reinterpret_cast<HWND>(lParam));
        if (g_log->on_command)
            g_log->on_command(dlg, id, code);
        if (g_log->end_on_ok_cancel && (id == IDOK || id == IDCANCEL) && IsWindow(dlg))
            EndDialog(dlg, id);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

struct LogScope {
    explicit LogScope(DialogLog& log) { g_log = &log; }
    ~LogScope() { g_log = nullptr; }
};

// An edit control's selection, as EM_GETSEL gives its two ends.
inline std::pair<DWORD, DWORD> edit_selection(HWND edit)
{
    DWORD from = 0, to = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return {from, to};
}

inline int focused_id()
{
    HWND f = GetFocus();
    return f ? GetDlgCtrlID(f) : 0;
}

}  // namespace qtest
