// SDL key codes to Win32 virtual keys, for what xdotool on Xvfb cannot press: other layouts and
// the keypad without Num Lock.
#include <gtest/gtest.h>

#include <SDL.h>

#include "display/display.h"
#include "sdl_keymap.h"

namespace {

using display::sdl::virtual_key;

TEST(SdlKeymap, LettersAndDigitsFollowTheLayoutOrFallBackToPosition) {
    const struct { SDL_Scancode sc; SDL_Keycode sym; int vk; const char* what; } cases[] = {
        {SDL_SCANCODE_A, SDLK_a, 'A', "US layout"},
        {SDL_SCANCODE_Q, SDLK_a, 'A', "AZERTY: the Q position types a"},
        {SDL_SCANCODE_Y, SDLK_z, 'Z', "QWERTZ: the Y position types z"},
        {SDL_SCANCODE_C, 0x441, 'C', "Cyrillic: the C position types es"},
        {SDL_SCANCODE_1, SDLK_AMPERSAND, '1', "AZERTY digit row"},
        {SDL_SCANCODE_0, SDLK_0, '0', "US digit 0"},
        {SDL_SCANCODE_SEMICOLON, SDLK_m, 'M', "AZERTY: m right of l"},
        {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 0xBA, "US ;"},
        {SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, 0xE2, "102nd key"},
    };
    for (const auto& c : cases) EXPECT_EQ(virtual_key(c.sc, c.sym, true), c.vk) << c.what;
}

TEST(SdlKeymap, KeypadDependsOnNumLock) {
    const struct { SDL_Scancode sc; int with_num_lock; int without; } cases[] = {
        {SDL_SCANCODE_KP_0, 0x60, 0x2D}, {SDL_SCANCODE_KP_1, 0x61, 0x23},
        {SDL_SCANCODE_KP_5, 0x65, 0x0C}, {SDL_SCANCODE_KP_8, 0x68, 0x26},
        {SDL_SCANCODE_KP_9, 0x69, 0x21}, {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x2E},
        {SDL_SCANCODE_KP_ENTER, 0x0D, 0x0D}, {SDL_SCANCODE_KP_PLUS, 0x6B, 0x6B},
    };
    for (const auto& c : cases) {
        const SDL_Keycode sym = SDL_GetKeyFromScancode(c.sc);
        EXPECT_EQ(virtual_key(c.sc, sym, true), c.with_num_lock) << SDL_GetScancodeName(c.sc);
        EXPECT_EQ(virtual_key(c.sc, sym, false), c.without) << SDL_GetScancodeName(c.sc);
    }
}

TEST(SdlKeymap, KeysWithoutAVirtualKeyAreZero) {
    EXPECT_EQ(virtual_key(SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, true), 0);
    EXPECT_EQ(virtual_key(SDL_SCANCODE_AUDIOPLAY, SDLK_AUDIOPLAY, true), 0);
    EXPECT_EQ(virtual_key(SDL_NUM_SCANCODES + 5, SDLK_UNKNOWN, true), 0);
}

TEST(SdlKeymap, PcScancodesOfTheMainBlock) {
    const struct { SDL_Scancode sc; unsigned code; } cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02},   {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_Q, 0x10},      {SDL_SCANCODE_A, 0x1E},   {SDL_SCANCODE_Z, 0x2C},
        {SDL_SCANCODE_M, 0x32},      {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_SPACE, 0x39},
        {SDL_SCANCODE_SLASH, 0x35},  {SDL_SCANCODE_F1, 0x3B},  {SDL_SCANCODE_F12, 0x58},
        {SDL_SCANCODE_LEFT, 0x4B},   {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_AUDIOPLAY, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(display::sdl::pc_scancode(c.sc), c.code) << SDL_GetScancodeName(c.sc);
}

TEST(SdlKeymap, CommandChordsTypeNoText) {
    const struct { unsigned kmod; bool text; } cases[] = {
        {KMOD_NONE, true},
        {KMOD_LSHIFT, true},
        {KMOD_CAPS | KMOD_NUM, true},
        {KMOD_LALT, false},
        {KMOD_LCTRL, false},
        {KMOD_RCTRL | KMOD_SHIFT, false},
        {KMOD_LGUI, false},
        {KMOD_RALT, true},                 // AltGr
        {KMOD_MODE | KMOD_SHIFT, true},    // AltGr as the mode switch
        {KMOD_LCTRL | KMOD_LALT, true},    // Ctrl+Alt stands for AltGr
    };
    for (const auto& c : cases) EXPECT_EQ(display::sdl::types_text(c.kmod), c.text) << c.kmod;
}

TEST(SdlKeymap, ModifiersEitherSideCount) {
    const struct { unsigned kmod; unsigned mods; } cases[] = {
        {KMOD_NONE, 0},
        {KMOD_LSHIFT, display::ModShift},
        {KMOD_RCTRL, display::ModCtrl},
        {KMOD_RALT | KMOD_LSHIFT, display::ModAlt | display::ModShift},
        {KMOD_LGUI, display::ModSuper},
        {KMOD_NUM | KMOD_CAPS, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(display::sdl::modifiers_from(c.kmod), c.mods) << c.kmod;
}

}  // namespace
