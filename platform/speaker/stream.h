// The speaker for a backend that renders its own samples: the game's
// changes placed by the schedule, played by the square wave.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/speaker/schedule.h"
#include "platform/speaker/square_wave.h"

namespace pc::speaker {

class Stream {
  public:
    // Sets the speaker at logical time logical_ms: a divisor, 0 for silence.
    void change(std::int64_t logical_ms, std::uint32_t divisor) {
        wave_.at(schedule_.place(logical_ms, divisor, wave_.position()), divisor);
    }

    void render(std::int16_t* out, std::size_t count) { wave_.render(out, count); }
    void skip(std::int64_t count) { wave_.skip(count); }
    std::int64_t position() const { return wave_.position(); }

    // Samples until the output may rest (0: now), kNever while a tone sounds.
    std::int64_t samples_until_rest() const;

    // Samples until everything scheduled has been heard, and then `margin`
    // more (0: already).
    std::int64_t samples_until_heard(std::int64_t margin) const;

  private:
    Schedule schedule_;
    SquareWave wave_;
};

} // namespace pc::speaker
