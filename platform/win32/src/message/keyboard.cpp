// Keys and text: WM_KEYDOWN and friends to the focus, and the keyboard state behind GetKeyState.
#include "message/input.h"
#include "message/queue.h"
#include "window/window_manager.h"

namespace win32 {
namespace {

void set_key(KeyboardState& keys, int vk, bool down)
{
    auto& k = keys[static_cast<size_t>(vk & 0xFF)];
    if (down && !(k & 0x80))
        k ^= 0x01;  // toggles on each press
    k = static_cast<std::uint8_t>(down ? (k | 0x80) : (k & ~0x80));
}

HWND keyboard_target(Wnd* top)
{
    auto& manager = wm();
    if (Wnd* f = wnd_from_handle(manager.focus))
        return f->handle;
    if (Wnd* a = wnd_from_handle(manager.active))
        return a->handle;
    return top && !(top->style & WS_DISABLED) ? top->handle : nullptr;
}

}  // namespace

void apply_modifiers(KeyboardState& keys, unsigned modifiers)
{
    auto set_down = [&](int vk, bool down) {
        auto& k = keys[static_cast<size_t>(vk)];
        k = static_cast<std::uint8_t>(down ? (k | 0x80) : (k & ~0x80));
    };
    set_down(VK_SHIFT, modifiers & display::ModShift);
    set_down(VK_CONTROL, modifiers & display::ModCtrl);
    set_down(VK_MENU, modifiers & display::ModAlt);
}

bool is_down(const KeyboardState& keys, int vk)
{
    return (keys[static_cast<size_t>(vk)] & 0x80) != 0;
}

void key_event(const display::Event& e, Wnd* top, bool pressed)
{
    KeyboardState& keys = async_key_state();
    apply_modifiers(keys, e.modifiers);
    if (e.vk > 0 && e.vk < 256) {
        set_key(keys, e.vk, pressed);
        // The generic modifier follows its left and right keys.
        if (e.vk == VK_LSHIFT || e.vk == VK_RSHIFT)
            set_key(keys, VK_SHIFT, pressed);
        if (e.vk == VK_LCONTROL || e.vk == VK_RCONTROL)
            set_key(keys, VK_CONTROL, pressed);
        if (e.vk == VK_LMENU || e.vk == VK_RMENU)
            set_key(keys, VK_MENU, pressed);
    }
    HWND target = keyboard_target(top);
    if (!target)
        return;
    bool alt = is_down(keys, VK_MENU) || e.vk == VK_MENU || e.vk == VK_LMENU || e.vk == VK_RMENU;
    bool sys = (alt && !is_down(keys, VK_CONTROL)) || e.vk == VK_F10;
    UINT msg = pressed ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    DWORD lparam = 1 | ((e.scancode & 0xFF) << 16);
    if (is_down(keys, VK_MENU))
        lparam |= 1u << 29;
    if (!pressed || e.repeat)
        lparam |= 1u << 30;
    if (!pressed)
        lparam |= 1u << 31;
    post_input(target, msg, static_cast<WPARAM>(e.vk), static_cast<LPARAM>(lparam), keys);
}

// One WM_CHAR per code point of UTF-8 text.
void text_event(const display::Event& e, Wnd* top)
{
    // The display decides what is text (AltGr types, Alt+key does not), so all of it counts.
    const KeyboardState& keys = async_key_state();
    HWND target = keyboard_target(top);
    if (!target)
        return;
    const auto* s = reinterpret_cast<const unsigned char*>(e.text.data());
    size_t n = e.text.size();
    for (size_t i = 0; i < n;) {
        unsigned c = s[i];
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > n) {
            ++i;  // not UTF-8: skip the byte
            continue;
        }
        unsigned cp = len == 1 ? c : (c & (0x7F >> len));
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                ok = false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are no characters either.
        static constexpr unsigned kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        ok = ok && cp >= kSmallest[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        i += ok ? len : 1;
        if (ok)
            post_input(target, WM_CHAR, cp, 1, keys);
    }
}

}  // namespace win32

SHORT GetKeyState(int virtualKey)
{
    auto k = win32::current_key_state()[static_cast<size_t>(virtualKey & 0xFF)];
    return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

SHORT GetAsyncKeyState(int virtualKey)
{
    auto k = win32::async_key_state()[static_cast<size_t>(virtualKey & 0xFF)];
    return static_cast<SHORT>((k & 0x80) ? 0x8000 : 0);
}
