#include "sdl_keymap.h"

#include <SDL.h>

#include "display/display.h"

namespace display::sdl {
namespace {

// Win32 virtual-key codes; the display layer does not depend on the windowing headers.
enum Vk : int {
    kBack = 0x08, kTab = 0x09, kClear = 0x0C, kReturn = 0x0D,
    kShift = 0x10, kControl = 0x11, kMenu = 0x12, kPause = 0x13, kCapital = 0x14,
    kEscape = 0x1B, kSpace = 0x20, kPrior = 0x21, kNext = 0x22, kEnd = 0x23, kHome = 0x24,
    kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28, kSnapshot = 0x2C,
    kInsert = 0x2D, kDelete = 0x2E, kHelp = 0x2F,
    kLWin = 0x5B, kRWin = 0x5C, kApps = 0x5D,
    kNumpad0 = 0x60, kMultiply = 0x6A, kAdd = 0x6B, kSeparator = 0x6C, kSubtract = 0x6D,
    kDecimal = 0x6E, kDivide = 0x6F, kF1 = 0x70, kF13 = 0x7C,
    kNumLock = 0x90, kScroll = 0x91,
    kOem1 = 0xBA, kOemPlus = 0xBB, kOemComma = 0xBC, kOemMinus = 0xBD, kOemPeriod = 0xBE,
    kOem2 = 0xBF, kOem3 = 0xC0, kOem4 = 0xDB, kOem5 = 0xDC, kOem6 = 0xDD, kOem7 = 0xDE,
    kOem102 = 0xE2,
};

int keypad_key(SDL_Scancode sc, bool num_lock) {
    // Keypad 1..9 then 0, as SDL numbers them.
    static constexpr int kNavigation[] = {kEnd, kDown, kNext, kLeft, kClear,
                                          kRight, kHome, kUp, kPrior, kInsert};
    const int index = sc - SDL_SCANCODE_KP_1;
    if (num_lock) return sc == SDL_SCANCODE_KP_0 ? kNumpad0 : kNumpad0 + 1 + index;
    return kNavigation[index];
}

int key_by_position(SDL_Scancode sc, bool num_lock) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return kF1 + (sc - SDL_SCANCODE_F1);
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return kF13 + (sc - SDL_SCANCODE_F13);
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_0) return keypad_key(sc, num_lock);
    switch (sc) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: case SDL_SCANCODE_RETURN2: return kReturn;
    case SDL_SCANCODE_ESCAPE: return kEscape;
    case SDL_SCANCODE_BACKSPACE: return kBack;
    case SDL_SCANCODE_TAB: return kTab;
    case SDL_SCANCODE_SPACE: return kSpace;
    case SDL_SCANCODE_MINUS: return kOemMinus;
    case SDL_SCANCODE_EQUALS: return kOemPlus;
    case SDL_SCANCODE_LEFTBRACKET: return kOem4;
    case SDL_SCANCODE_RIGHTBRACKET: return kOem6;
    case SDL_SCANCODE_BACKSLASH: case SDL_SCANCODE_NONUSHASH: return kOem5;
    case SDL_SCANCODE_SEMICOLON: return kOem1;
    case SDL_SCANCODE_APOSTROPHE: return kOem7;
    case SDL_SCANCODE_GRAVE: return kOem3;
    case SDL_SCANCODE_COMMA: return kOemComma;
    case SDL_SCANCODE_PERIOD: return kOemPeriod;
    case SDL_SCANCODE_SLASH: return kOem2;
    case SDL_SCANCODE_NONUSBACKSLASH: return kOem102;
    case SDL_SCANCODE_CAPSLOCK: return kCapital;
    case SDL_SCANCODE_PRINTSCREEN: return kSnapshot;
    case SDL_SCANCODE_SCROLLLOCK: return kScroll;
    case SDL_SCANCODE_PAUSE: return kPause;
    case SDL_SCANCODE_INSERT: return kInsert;
    case SDL_SCANCODE_HOME: return kHome;
    case SDL_SCANCODE_PAGEUP: return kPrior;
    case SDL_SCANCODE_DELETE: return kDelete;
    case SDL_SCANCODE_END: return kEnd;
    case SDL_SCANCODE_PAGEDOWN: return kNext;
    case SDL_SCANCODE_RIGHT: return kRight;
    case SDL_SCANCODE_LEFT: return kLeft;
    case SDL_SCANCODE_DOWN: return kDown;
    case SDL_SCANCODE_UP: return kUp;
    case SDL_SCANCODE_NUMLOCKCLEAR: return kNumLock;
    case SDL_SCANCODE_KP_DIVIDE: return kDivide;
    case SDL_SCANCODE_KP_MULTIPLY: return kMultiply;
    case SDL_SCANCODE_KP_MINUS: return kSubtract;
    case SDL_SCANCODE_KP_PLUS: return kAdd;
    case SDL_SCANCODE_KP_COMMA: return kSeparator;
    case SDL_SCANCODE_KP_PERIOD: return num_lock ? kDecimal : kDelete;
    case SDL_SCANCODE_APPLICATION: case SDL_SCANCODE_MENU: return kApps;
    case SDL_SCANCODE_HELP: return kHelp;
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: return kShift;
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return kControl;
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return kMenu;
    case SDL_SCANCODE_LGUI: return kLWin;
    case SDL_SCANCODE_RGUI: return kRWin;
    default: return 0;
    }
}

}  // namespace

int virtual_key(int sdl_scancode, int sdl_keycode, bool num_lock) {
    if (sdl_keycode >= 'a' && sdl_keycode <= 'z') return sdl_keycode - 'a' + 'A';
    if (sdl_keycode >= '0' && sdl_keycode <= '9') return sdl_keycode;
    if (sdl_scancode <= SDL_SCANCODE_UNKNOWN || sdl_scancode >= SDL_NUM_SCANCODES) return 0;
    return key_by_position(static_cast<SDL_Scancode>(sdl_scancode), num_lock);
}

unsigned pc_scancode(int sdl_scancode) {
    // Make codes of the main block in SDL's (USB usage) order, from A (4) to Space (44).
    static constexpr unsigned char kMain[] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A-M
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N-Z
        0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,                    // 1-0
        0x1C, 0x01, 0x0E, 0x0F, 0x39,  // Enter, Esc, Backspace, Tab, Space
        0x0C, 0x0D, 0x1A, 0x1B, 0x2B, 0x2B, 0x27, 0x28, 0x29, 0x33, 0x34, 0x35,  // - = [ ] \ # ; ' ` , . /
        0x3A,                                                                      // Caps Lock
        0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58,  // F1-F12
    };
    const int index = sdl_scancode - SDL_SCANCODE_A;
    if (index >= 0 && index < static_cast<int>(sizeof kMain)) return kMain[index];
    switch (sdl_scancode) {
    case SDL_SCANCODE_INSERT: return 0x52;
    case SDL_SCANCODE_HOME: return 0x47;
    case SDL_SCANCODE_PAGEUP: return 0x49;
    case SDL_SCANCODE_DELETE: return 0x53;
    case SDL_SCANCODE_END: return 0x4F;
    case SDL_SCANCODE_PAGEDOWN: return 0x51;
    case SDL_SCANCODE_RIGHT: return 0x4D;
    case SDL_SCANCODE_LEFT: return 0x4B;
    case SDL_SCANCODE_DOWN: return 0x50;
    case SDL_SCANCODE_UP: return 0x48;
    case SDL_SCANCODE_KP_ENTER: return 0x1C;
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return 0x1D;
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    case SDL_SCANCODE_RSHIFT: return 0x36;
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return 0x38;
    default: return 0;
    }
}

bool types_text(unsigned sdl_keymod) {
    const bool alt_gr = (sdl_keymod & (KMOD_RALT | KMOD_MODE)) ||
                        ((sdl_keymod & KMOD_CTRL) && (sdl_keymod & KMOD_LALT));
    if (alt_gr) return true;
    return !(sdl_keymod & (KMOD_LALT | KMOD_CTRL | KMOD_GUI));
}

unsigned modifiers_from(unsigned sdl_keymod) {
    unsigned mods = 0;
    if (sdl_keymod & KMOD_SHIFT) mods |= ModShift;
    if (sdl_keymod & KMOD_CTRL) mods |= ModCtrl;
    if (sdl_keymod & KMOD_ALT) mods |= ModAlt;
    if (sdl_keymod & KMOD_GUI) mods |= ModSuper;
    return mods;
}

}  // namespace display::sdl
