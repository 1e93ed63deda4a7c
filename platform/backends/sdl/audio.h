// The speaker's SDL audio device, opened with the display. During silence
// the device rests (closed, so no thread renders silence) and it reopens for
// the next tone.
#pragma once

#include <cstdint>

namespace pc::sdl {

// Opens SDL audio at 48 kHz mono; without a device the game stays silent
// and keeps its timing.
void open_audio();

// Plays out what is scheduled (a bounded wait), then closes the device.
void close_audio();

// The monotonic time at which the device may rest (backend::kForever: not
// while anything sounds, or already resting); a key wait wakes by then and
// calls rest_audio_if_due.
std::int64_t audio_rest_deadline_ms();
void rest_audio_if_due();

} // namespace pc::sdl
