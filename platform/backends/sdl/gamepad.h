// Game controllers through SDL's game controller API, hot-plugged: each
// button press becomes the key its meaning at the current key wait gives
// (gamepad_keys.h).
#pragma once

#include <SDL.h>

namespace pc::sdl {

// A controller event (added, removed, a button down); false for any other.
bool gamepad_event(const SDL_Event& event);

// Before SDL_Quit: no more word of devices plugged in or out.
void end_gamepads();

} // namespace pc::sdl
