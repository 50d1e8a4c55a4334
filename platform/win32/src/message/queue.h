// The thread's message queue: posted messages and input, in the order they came.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "win32/platform.h"
#include "window/wnd.h"

namespace win32 {

// Down (0x80) and toggled (0x01) bits per virtual key.
using KeyboardState = std::array<std::uint8_t, 256>;

struct MessageQueue {
    struct Entry {
        MSG msg{};
        bool input = false;
        KeyboardState keys{};
    };
    std::deque<Entry> entries;
    bool quit_pending = false;
    int quit_code = 0;
    DWORD last_time = 0;
    KeyboardState current{};
    KeyboardState latest{};
    POINT cursor{0, 0};
    IdleHook idle_hook;
};

void post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Input carries the keyboard state it happened in; GetKeyState answers from it while the
// message is processed.
void post_input(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, const KeyboardState& keys);
void remove_queued_for(HWND hwnd);
// Whether an input message is still queued for a window that exists (or for no window), and
// whether the latest one queued is a mouse move (which a new move replaces).
bool input_waiting();
bool mouse_move_queued_last();

// The keyboard state of the input message being processed, and the latest one.
KeyboardState& current_key_state();
KeyboardState& async_key_state();
POINT& cursor_position();  // screen coordinates of the last mouse event

}  // namespace win32

namespace win32 {

// Queues a message to be taken before everything already queued (the characters that
// TranslateMessage makes from the key message being processed).
void post_front(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
DWORD tick_count();

}  // namespace win32
