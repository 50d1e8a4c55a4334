// The framework's start-up and shut-down of the process.
#include <cstdio>
#include <string>

#include "afx/afxapp.h"
#include "state.h"
#include "win32/platform.h"

int AfxWinMain(int argc, char** argv)
{
    afx_detail::State& s = afx_detail::state();
    CWinApp* app = AfxGetApp();
    const char* program = argc > 0 && argv[0] ? argv[0] : "program";
    if (s.apps_constructed != 1 || !app) {
        std::fprintf(stderr, "%s: %s\n", program,
                     s.apps_constructed == 0 ? "there is no application object"
                                             : "there is more than one application object");
        return 2;
    }

    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);

    std::string cmd_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            cmd_line += ' ';
        cmd_line += argv[i];
    }
    app->SetCurrentHandles(::GetModuleHandleA(nullptr), cmd_line.c_str(), SW_SHOWDEFAULT);

    std::string why;
    const bool own_display = !win32::backend_if_any();
    if (own_display && !win32::install_default_backend(why)) {
        std::fprintf(stderr, "%s: no display is available: %s\n", AfxGetAppName(), why.c_str());
        return 1;
    }

    int code = 0;
    if (!app->InitApplication() || !app->InitInstance()) {
        // Only a main window that still exists is destroyed; a dialog object that ran modally
        // has already stopped being the main window.
        if (app->m_pMainWnd && ::IsWindow(app->m_pMainWnd->m_hWnd))
            app->m_pMainWnd->DestroyWindow();
        code = app->ExitInstance();
    } else {
        code = app->Run();
    }
    CWnd::DeleteTempMap();
    // The display this start-up installed goes now, while everything it may call on is whole;
    // nothing at exit tears it down.
    if (own_display)
        win32::set_backend(nullptr);

    if (!s.main_window_failure.empty()) {
        std::fprintf(stderr, "%s: the main dialog could not be created: %s\n", AfxGetAppName(),
                     s.main_window_failure.c_str());
        return 1;
    }
    return code;
}
