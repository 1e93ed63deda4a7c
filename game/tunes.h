// The five tone sequences of the game and the routine that plays them.
#pragma once

#include <cstdint>
#include <span>

namespace quill {

// One step: a tone of hz for ms, or, when hz is kRest, ms of silence.
struct Step {
    std::uint16_t hz;
    std::uint16_t ms;
};
constexpr std::uint16_t kRest = 0;

using Tune = std::span<const Step>;

extern const Tune turn_chime;     // start of every turn
extern const Tune shortcut_chime; // a short-cut
extern const Tune setback_slide;  // a card that moves back
extern const Tune advance_warble; // a card that moves forward
extern const Tune win_fanfare;    // the win

// Plays the tune to its end and leaves the speaker off.
void play(Tune tune);

} // namespace quill
