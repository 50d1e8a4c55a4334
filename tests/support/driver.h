// Drives the windowing layer the way a person would: input goes in at the display, the window
// manager's own loops turn it into messages, and the test looks at windows and pixels.
//
//   qtest::Driver d;                 // fresh headless display, no windows
//   HWND w = CreateWindowEx(...);
//   d.click(button, 5, 5);           // input is only queued...
//   d.run_until_idle();              // ...until something runs the loops
//
// A modal loop (dialog, message box) blocks the test, so its input is queued as steps first:
//   d.then([&] { d.key(VK_RETURN); });
//   int result = DialogBoxParam(...);  // the step runs when the dialog's loop first goes idle
//
// A loop that goes idle with no step left is a failing test: the driver says so and ends the
// loop instead of hanging: IDCANCEL to the active window, and if the loop idles again before the
// test does anything with the driver, WM_QUIT. Timers not yet due do not keep a loop busy (a
// caret's blink would keep it so for ever); a test that needs one to fire waits in a step.
//
// With QUORVEL_TEST_SCREENSHOTS=<folder> set, a failed test leaves a PNG of each surface there.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "display/headless.h"
#include "win32/windows.h"

namespace qtest {

class Driver {
public:
    Driver();
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    display::HeadlessBackend& display() { return *display_; }
    // Starts over as a new Driver would: every window gone, a fresh headless display, no steps.
    // For a table of cases that each need a scene of their own.
    void restart();

    // Takes display events and dispatches messages (timers only when due, paint last) until
    // nothing is queued or invalid; then presents what was drawn. Returns the messages dispatched.
    // A WM_QUIT it takes ends the run and is kept in quit_code().
    int run_until_idle();
    std::optional<int> quit_code() const { return quit_code_; }

    // Queues a step for the next time a loop of this thread goes idle (see above).
    void then(std::function<void()> step);
    std::size_t steps_left() const { return steps_.size(); }

    // Keyboard, to the active window's surface. key() presses and releases vk with the given
    // modifiers (display::Modifier bits) held, pressing the modifier keys around it as a person
    // does; letters, digits and space without Ctrl or Alt also type their character.
    void key(int vk, unsigned modifiers = 0);
    // One key at a time; a modifier key (VK_SHIFT, VK_CONTROL, VK_MENU) stays held until key_up.
    void key_down(int vk);
    void key_up(int vk);
    // Text as an input method delivers it, one event per character.
    void type(const std::string& utf8);

    // Mouse, in client coordinates of hwnd (delivered to its top-level surface).
    void click(HWND hwnd, int x, int y, int button = display::ButtonLeft);
    void mouse_down(HWND hwnd, int x, int y, int button = display::ButtonLeft);
    void mouse_up(HWND hwnd, int x, int y, int button = display::ButtonLeft);
    void mouse_move(HWND hwnd, int x, int y);

    // What the desktop does to a top-level window.
    void close(HWND top_level);      // its close box
    void minimize(HWND top_level);   // its minimise box
    void restore(HWND top_level);    // its task-bar entry
    void expose(HWND top_level);

    // Looking at windows.
    static HWND active();
    static HWND focus();
    static std::string text_of(HWND hwnd);
    static std::string class_of(HWND hwnd);
    static bool is_checked(HWND hwnd);
    // The surface of hwnd's top-level window; 0 for none.
    static display::SurfaceId surface_of(HWND hwnd);
    const display::HeadlessSurface* surface_state(HWND hwnd) const;
    // hwnd's client point in its surface's coordinates.
    static POINT to_surface(HWND hwnd, int x, int y);
    // The colour at a client point of hwnd as it is in the surface now; CLR_INVALID outside.
    COLORREF pixel(HWND hwnd, int x, int y) const;
    // Writes hwnd's client area (as far as it lies in its surface) to a PNG file.
    bool screenshot(HWND hwnd, const std::string& png_path) const;

private:
    void start();
    void finish();
    bool on_idle();
    void new_episode();
    void save_surfaces_of_failed_test() const;
    void push(display::Event event);
    // An event about a whole top-level window (close, minimise, restore, expose).
    void window_event(display::EventType type, HWND top_level);
    display::SurfaceId keyboard_surface() const;
    void mouse(display::EventType type, HWND hwnd, int x, int y, int button);

    display::HeadlessBackend* display_ = nullptr;
    std::deque<std::function<void()>> steps_;
    std::optional<int> quit_code_;
    unsigned modifiers_ = 0;   // held modifier keys
    unsigned buttons_ = 0;     // held mouse buttons, bit (1 << (button - 1))
    HWND stuck_ = nullptr;     // the window being ended after an idle with no step left
    int escalation_ = 0;       // 1: IDCANCEL was posted to stuck_
    int episodes_ = 0;         // loops ended in a row since the test last did something
};

}  // namespace qtest
