// Game controllers through SDL's game controller API, hot-plugged: each
// button press becomes the key its meaning at the current key wait gives
// (gamepad_keys.h).
#pragma once

#include <SDL.h>

#include <cstdint>

namespace pc::sdl {

// A controller event (added, removed, a button down); false for any other.
bool gamepad_event(const SDL_Event& event);

// The monotonic time by which a key wait wakes to look for a newly plugged
// controller (backend::kForever: no need, SDL itself polls while one is
// open).
std::int64_t gamepad_detect_deadline_ms();

} // namespace pc::sdl
