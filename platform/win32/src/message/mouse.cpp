// Mouse input: hit-testing, capture, click activation and double clicks.
#include <cstdlib>

#include "message/input.h"
#include "window/focus.h"
#include "window/geometry.h"
#include "window/window_manager.h"
#include "window/wnd_class.h"

namespace win32 {
namespace {

using ClickMemory = InputState::Click;

ClickMemory& last_click()
{
    return process_state().input->last_click;
}

constexpr DWORD kDoubleClickMs = 500;

WPARAM mouse_keys(const KeyboardState& keys, unsigned buttons)
{
    WPARAM flags = 0;
    if (buttons & 1)
        flags |= MK_LBUTTON;
    if (buttons & 2)
        flags |= MK_MBUTTON;
    if (buttons & 4)
        flags |= MK_RBUTTON;
    if (is_down(keys, VK_SHIFT))
        flags |= MK_SHIFT;
    if (is_down(keys, VK_CONTROL))
        flags |= MK_CONTROL;
    return flags;
}

unsigned& held_buttons()
{
    return process_state().input->buttons;
}

}  // namespace

void mouse_event(const display::Event& e, Wnd* top)
{
    KeyboardState& keys = async_key_state();
    apply_modifiers(keys, e.modifiers);
    POINT screen{top->rect.left + e.x, top->rect.top + e.y};
    cursor_position() = screen;
    unsigned& buttons = held_buttons();
    unsigned bit = e.button >= 1 && e.button <= 3 ? 1u << (e.button - 1) : 0;
    if (e.type == display::EventType::MouseDown)
        buttons |= bit;
    else if (e.type == display::EventType::MouseUp)
        buttons &= ~bit;
    else
        buttons = e.buttons;
    keys[VK_LBUTTON] = (buttons & 1) ? 0x80 : 0;
    keys[VK_MBUTTON] = (buttons & 2) ? 0x80 : 0;
    keys[VK_RBUTTON] = (buttons & 4) ? 0x80 : 0;

    Wnd* target = wnd_from_handle(wm().capture);
    if (!target) {
        if (top->style & WS_DISABLED)
            return;  // its modal dialog has the input
        target = hit_test(top, {e.x, e.y});
        if (!target || !is_alive(top))
            return;
    }
    if (e.type == display::EventType::MouseDown && wm().active != top->handle && !(top->style & WS_DISABLED)) {
        HWND target_handle = target->handle;
        UINT pressed = e.button == display::ButtonRight    ? WM_RBUTTONDOWN
                       : e.button == display::ButtonMiddle ? WM_MBUTTONDOWN
                                                           : WM_LBUTTONDOWN;
        LRESULT how =
            send(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top->handle), MAKELPARAM(HTCLIENT, pressed));
        if (how != 3 && how != 4)  // MA_NOACTIVATE, MA_NOACTIVATEANDEAT
            set_active(top, WA_CLICKACTIVE);
        if (how == 2 || how == 4 || !(target = wnd_from_handle(target_handle)))  // ...ANDEAT
            return;
    }
    POINT origin = client_screen_origin(target);
    LPARAM where = MAKELPARAM(screen.x - origin.x, screen.y - origin.y);
    UINT msg = WM_MOUSEMOVE;
    if (e.type != display::EventType::MouseMove) {
        bool press = e.type == display::EventType::MouseDown;
        switch (e.button) {
        case display::ButtonLeft:
            msg = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            break;
        case display::ButtonRight:
            msg = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            break;
        case display::ButtonMiddle:
            msg = press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            break;
        default:
            return;
        }
        if (press) {
            ClickMemory& last = last_click();
            DWORD now = tick_count();
            bool dbl = (target->cls->style & CS_DBLCLKS) && last.hwnd == target->handle && last.button == e.button &&
                       now - last.time <= kDoubleClickMs && std::abs(last.pt.x - screen.x) <= 2 &&
                       std::abs(last.pt.y - screen.y) <= 2;
            if (dbl) {
                msg += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
                last = {};
            } else {
                last = {target->handle, e.button, now, screen};
            }
        }
    }
    post_input(target->handle, msg, mouse_keys(keys, buttons), where, keys);
}

}  // namespace win32
