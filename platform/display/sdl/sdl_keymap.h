// Translation of SDL's key codes into the Win32 terms the window manager speaks.
#pragma once

namespace display::sdl {

// The Win32 virtual-key code for a key, or 0 for a key that has none. Letters and digits follow
// the layout when it yields a Latin letter or digit and fall back to the key's position
// otherwise, so that Ctrl+C and friends work on any layout. With Num Lock off the keypad keys
// are the navigation keys printed on them.
int virtual_key(int sdl_scancode, int sdl_keycode, bool num_lock);

// The PC (set 1) make code of a key, without the extended-key prefix; 0 when unknown.
unsigned pc_scancode(int sdl_scancode);

// Whether text that a key typed under these SDL_Keymod bits is text at all. Alt+letter and
// Ctrl+key are commands (menus, access keys, shortcuts) and type nothing; AltGr, which X11
// reports as the right Alt or as the mode switch, and Ctrl+Alt (AltGr's other spelling) do.
bool types_text(unsigned sdl_keymod);

// SDL_Keymod bits to display::Modifier bits.
unsigned modifiers_from(unsigned sdl_keymod);

}  // namespace display::sdl
