// The speaker's audio on the desktop, opened with the display, the only way
// the rest of the backend reaches audio. Its output comes from a driver
// (audio_driver.h) chosen at the start: QUILL_AUDIO_DRIVER names one
// ("pulse", "sdl", "null"); SDL_AUDIODRIVER set means "sdl"; otherwise the
// first in the table that opens.
// During silence the output rests (closed, so no thread renders silence)
// and it opens again for the next tone. An output that is refused or goes
// away (a sound server restarting) is tried again at the next tone, at most
// once a second; meanwhile the game plays silently, its timing kept.
#pragma once

#include <cstdint>

namespace pc::sdl {

void open_audio();

// Closes the output. The game runs up to a fifth of a second ahead of what
// has been heard while a tune sounds: an end asked from outside (a signal,
// the window closed) or by q cuts the sound where the output is; the
// game's own end after the win plays its fanfare out (a bounded wait).
void close_audio();

// The game is asked to end from outside: its sound is cut at the close.
// Safe in a signal handler.
void end_asked();

// The monotonic time at which the output may rest (backend::kForever: not
// while anything sounds, or already resting); a key wait wakes by then and
// calls rest_audio_if_due.
std::int64_t audio_rest_deadline_ms();
void rest_audio_if_due();

} // namespace pc::sdl
