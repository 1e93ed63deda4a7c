// The speaker's SDL audio device, opened with the display.
#pragma once

namespace pc::sdl {

// Opens SDL audio at 48 kHz mono; without a device the game stays silent
// and keeps its timing.
void open_audio();
void close_audio();

}  // namespace pc::sdl
