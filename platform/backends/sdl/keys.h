// PC key codes from SDL's keyboard events. Printable characters come from
// text input, so Shift, Caps Lock and the keyboard layout give what the key
// shows; everything else comes from the key's scancode.
#pragma once

#include <SDL.h>

#include <vector>

namespace pc::sdl {

struct KeyCodes {
    int count = 0; // 0: the key gives nothing here (text input may)
    int code[2] = {0, 0};
};

// The codes of a key press that text input does not deliver: Enter, Esc,
// Backspace, Tab, function, cursor and editing keys, Alt or Ctrl with a
// letter, and the keypad's digits (with Num Lock on or off).
KeyCodes key_codes(SDL_Scancode scancode, SDL_Keycode keycode, Uint16 mod);

// Alt+Enter belongs to the window, never to the game.
bool is_fullscreen_toggle(SDL_Scancode scancode, Uint16 mod);

// Latin-1 codes of UTF-8 text; characters outside 1-255 give nothing.
std::vector<int> text_codes(const char* utf8);

} // namespace pc::sdl
