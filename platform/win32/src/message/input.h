// Input events of the display, turned into queued messages. Internal to the message layer.
#pragma once

#include <deque>
#include <vector>

#include "display/display.h"
#include "message/queue.h"
#include "window/wnd.h"

namespace win32 {

struct InputState {
    // Display events that wait for the input queued before them to be taken, oldest first.
    std::deque<display::Event> held;
    unsigned buttons = 0;  // mouse buttons down: 1 left, 2 middle, 4 right
    struct Click {
        HWND hwnd = nullptr;
        int button = 0;
        DWORD time = 0;
        POINT pt{0, 0};
    } last_click;  // for double clicks
    // The program was asked to end (a close request marked as termination). Each window is
    // asked to close once, when it is shown and enabled: a modal box first, then the window
    // it disabled once the box has ended.
    struct Termination {
        bool requested = false;
        std::vector<HWND> asked;
    } termination;
};

// top is the top-level window of the event's surface, or null.
void key_event(const display::Event& e, Wnd* top, bool pressed);
void text_event(const display::Event& e, Wnd* top);
void mouse_event(const display::Event& e, Wnd* top);

// Turns every display event still held behind queued input into messages now; the number
// turned. For a loop whose filters pass over the input they wait behind.
int flush_held_input();

// The generic modifier keys follow an event's modifier bits, whatever key events came before.
void apply_modifiers(KeyboardState& keys, unsigned modifiers);
bool is_down(const KeyboardState& keys, int vk);

}  // namespace win32
