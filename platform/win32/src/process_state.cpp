// Making, replacing and resetting the process's window state, and the services that must see all
// of it (a new backend, a screenshot). This is the one file that knows every part.
#include "process_state.h"

#include <cstdio>
#include <mutex>
#include <pthread.h>

#include "accessibility/bridge.h"
#include "controls/builtin_classes.h"
#include "controls/caret.h"
#include "desktop/session.h"
#include "gdi/dc.h"
#include "gdi/objects.h"
#include "menu/menu.h"
#include "message/hooks.h"
#include "message/input.h"
#include "message/queue.h"
#include "message/timers.h"
#include "system/backend.h"
#include "window/lifecycle.h"
#include "window/window_manager.h"
#include "window/wnd_class.h"

namespace win32 {

ProcessState::ProcessState()
    : windows(std::make_unique<WindowManager>()),
      classes(std::make_unique<ClassTable>()),
      queue(std::make_unique<MessageQueue>()),
      timers(std::make_unique<TimerTable>()),
      hooks(std::make_unique<HookChain>()),
      input(std::make_unique<InputState>()),
      caret(std::make_unique<CaretState>()),
      gdi_objects(std::make_unique<gdi::ObjectTable>()),
      dcs(std::make_unique<gdi::DcTable>()),
      drawn(std::make_unique<DrawnSurfaces>()),
      menus(std::make_unique<menu::MenuTable>())
{
}

ProcessState::~ProcessState() = default;

namespace detail {

ProcessState* g_process_state = nullptr;

ProcessState& create_process_state()
{
    // Never destroyed: windows still alive at exit must not be torn down after the statics
    // their procedures and extensions rely on.
    g_process_state = new ProcessState;
    register_builtin_classes();
    return *g_process_state;
}

}  // namespace detail

namespace {

// Constant-initialised, so usable before any dynamic initialiser has run.
std::mutex g_join_mutex;
desktop::Session* g_session = nullptr;  // kept for the process's life, like the numbers it gave
bool g_join_tried = false;
// The listener threads of the desktop wake the display; a backend being replaced must not be
// woken half-destroyed.
std::mutex g_wake_mutex;

// Neither lock may be left held in a child by a thread that is not there.
void lock_for_fork()
{
    g_join_mutex.lock();
    g_wake_mutex.lock();
}

void unlock_after_fork()
{
    g_wake_mutex.unlock();
    g_join_mutex.unlock();
}

void forget_desktop_in_child()
{
    // The parent's session stays with the parent: its process number and its locks are not
    // this process's. It is left allocated, never used again.
    g_session = nullptr;
    g_join_tried = false;
    unlock_after_fork();
}

}  // namespace

desktop::Session* desktop_session()
{
    std::lock_guard<std::mutex> guard(g_join_mutex);
    if (!g_join_tried) {
        g_join_tried = true;
        static const bool kForkHandled =
            (pthread_atfork(lock_for_fork, unlock_after_fork, forget_desktop_in_child), true);
        (void)kForkHandled;
        g_session = desktop::Session::join().release();
    }
    return g_session;
}

std::uint32_t desktop_process()
{
    desktop::Session* session = desktop_session();
    return session ? session->process() : 0;
}

void wake_display()
{
    std::lock_guard<std::mutex> guard(g_wake_mutex);
    if (auto& b = installed_backend())
        b->wake();
}

void set_backend(std::unique_ptr<display::Backend> b)
{
    // Surfaces belong to the backend that made them.
    if (!wm().handles.empty())
        destroy_all_windows();
    forget_all_drawn();
    std::unique_ptr<display::Backend> old;
    {
        std::lock_guard<std::mutex> guard(g_wake_mutex);
        old = std::move(installed_backend());
        installed_backend() = std::move(b);
    }
}

bool install_default_backend(std::string& why_not)
{
    auto b = display::create_backend(why_not);
    if (!b)
        return false;
    set_backend(std::move(b));
    return true;
}

bool screenshot_window(HWND top_level, const std::string& png_path)
{
    Wnd* w = checked_wnd(top_level);
    if (!w)
        return false;
    w = top_level_of(w);
    return w->surface && backend().screenshot(w->surface, png_path);
}

void reset_for_tests()
{
    // The windows go while everything they use is still there; then the rest is made anew.
    destroy_all_windows();
    unregister_application_classes();
    ProcessState* old = &process_state();
    auto* fresh = new ProcessState;
    fresh->classes = std::move(old->classes);  // global classes outlive a reset
    // Called from inside a window procedure, the destroyed windows still on the stack stay
    // allocated until the procedures return.
    fresh->windows->call_depth = old->windows->call_depth;
    fresh->windows->foreign_depth = old->windows->foreign_depth;
    fresh->windows->graveyard = std::move(old->windows->graveyard);
    // A handle names one window for the process's whole life; another process may still hold one.
    fresh->windows->handles = old->windows->handles.successor();
    fresh->menus->next_handle = old->menus->next_handle;
    detail::g_process_state = fresh;
    delete old;
}

}  // namespace win32
