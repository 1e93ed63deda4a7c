// The PC speaker as a sample stream: a band-limited square wave whose pitch
// changes at exact samples. Plain code with no audio library in it, so an
// audio callback and the tests drive the same thing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc::speaker {

constexpr std::int16_t kAmplitude = 8000;

class SquareWave {
  public:
    // Sets the speaker to a timer divisor (0 silence) from `sample` on. A
    // change before one already queued or before the position takes effect
    // there instead. A game queues a handful within the latency; when the
    // queue is full, the newest replaces the last one queued, so the last
    // state set is always the one that stays.
    void at(std::int64_t sample, std::uint32_t divisor);

    // Renders the next count samples, applying each change at its sample.
    void render(std::int16_t* out, std::size_t count);

    // Moves on count samples without rendering them (time the output was
    // away), applying the changes they held.
    void skip(std::int64_t count);

    // Drops every queued change and falls silent from the position on: the
    // end of a game cut short (what the output has taken is heard, nothing
    // after it).
    void cut();

    // Samples rendered or skipped so far.
    std::int64_t position() const { return position_; }

  private:
    struct Change {
        std::int64_t sample;
        std::uint32_t divisor;
    };

    void apply_due();
    void apply(std::uint32_t divisor);
    std::int16_t next_sample();

    // Pending changes in order of their samples.
    std::array<Change, 1024> queue_{};
    std::size_t head_ = 0;
    std::size_t queued_ = 0;

    std::int64_t position_ = 0;
    std::uint32_t divisor_ = 0; // sounding now, 0 silent
    double phase_ = 0;          // 0-1 through the period; high for the first half
    double step_ = 0;           // phase per sample, 0 when nothing is heard
};

} // namespace pc::speaker
