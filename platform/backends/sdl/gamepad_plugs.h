// Hearing at once that an input device was plugged in or out, without
// polling: a thread blocks on the system's own notices and pushes an SDL
// event for each, so that a key wait blocked in SDL wakes and SDL looks for
// controllers then, and only then.
#pragma once

#include <SDL.h>

namespace pc::sdl {

// Starts the thread; each notice pushes an event of this type (one from
// SDL_RegisterEvents). False where nothing can be watched.
bool watch_device_plugs(Uint32 event_type);

// No event is pushed once this returns (called before SDL_Quit).
void stop_watching_device_plugs();

} // namespace pc::sdl
