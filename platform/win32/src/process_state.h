// The window state of this process has one owner. Each layer keeps its part here; this header
// only names the parts, so that every layer can include it, and process_state.cpp, which makes
// them, is the one file that knows them all. reset_for_tests replaces the whole with a fresh one,
// so a part added here is reset with the rest and cannot be forgotten.
#pragma once

#include <cstdint>
#include <memory>

#include "win32/types.h"

namespace win32 {

struct WindowManager;
struct ClassTable;
struct MessageQueue;
struct TimerTable;
struct HookChain;
struct InputState;
struct CaretState;
struct DrawnSurfaces;
namespace gdi {
struct ObjectTable;
struct DcTable;
}  // namespace gdi
namespace desktop {
class Session;
}  // namespace desktop
namespace menu {
struct MenuTable;
}  // namespace menu
namespace a11y {
struct Bridge;
}  // namespace a11y

struct ProcessState {
    ProcessState();
    ~ProcessState();
    ProcessState(const ProcessState&) = delete;
    ProcessState& operator=(const ProcessState&) = delete;

    std::unique_ptr<WindowManager> windows;  // every window, the z-order, focus, activation, capture
    std::unique_ptr<ClassTable> classes;     // registered window classes
    std::unique_ptr<MessageQueue> queue;     // posted messages, queued input, keyboard state
    std::unique_ptr<TimerTable> timers;
    std::unique_ptr<HookChain> hooks;   // WH_MSGFILTER
    std::unique_ptr<InputState> input;  // display input held back, buttons, the last click
    std::unique_ptr<CaretState> caret;
    std::unique_ptr<gdi::ObjectTable> gdi_objects;
    std::unique_ptr<gdi::DcTable> dcs;
    std::unique_ptr<DrawnSurfaces> drawn;  // what waits to be presented
    std::unique_ptr<menu::MenuTable> menus;  // pop-up menus, and the one on the screen
    HCURSOR cursor = nullptr;              // SetCursor's
    std::unique_ptr<a11y::Bridge> accessibility;  // screen readers' bridge; null unless wanted
};

namespace detail {
extern ProcessState* g_process_state;
ProcessState& create_process_state();
}  // namespace detail

inline ProcessState& process_state()
{
    ProcessState* s = detail::g_process_state;
    return s ? *s : detail::create_process_state();
}

// This process's place on the desktop that every program of the user's session shares. It is
// joined on first need (the first registered message, which may come while globals are still
// being initialised, or the first window) and kept outside ProcessState for the whole process:
// registered numbers and the process number that window handles carry must not change with
// reset_for_tests. Null when no desktop can be used, which the join says once on stderr. A
// child made by fork() joins anew, as a process of its own.
desktop::Session* desktop_session();
// The desktop number that every window handle carries in its upper half; 0 off the desktop.
std::uint32_t desktop_process();
// Thread-safe: ends the current or the next wait of the installed display.
void wake_display();

}  // namespace win32
