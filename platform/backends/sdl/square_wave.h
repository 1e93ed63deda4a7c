// The PC speaker as a sample stream: a band-limited square wave whose pitch
// changes at exact samples. Plain code with no SDL in it, so the audio
// callback and the tests drive the same thing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/backend.h"

namespace pc::sdl {

constexpr int kSampleRate = 48000;
constexpr int kSamplesPerMs = kSampleRate / 1000;
// A change is heard this long after its logical time: room for the audio
// callback to have it before it renders that sample.
constexpr int kLatencyMs = 50;
constexpr std::int16_t kAmplitude = 8000;
// Silence at least this long ends a sequence: the next change is pinned
// afresh, so the sound card's clock drifting from the system's never adds up.
constexpr int kFreshStartMs = 250;

class SquareWave {
public:
    // Sets the speaker at logical time logical_ms to a timer divisor, 0 for
    // silence. A change that starts a new sequence fixes where logical time
    // lies in the stream (the next sample to render plus the latency); the
    // changes of a sequence, its rests included, keep that mapping, so every
    // tone and rest lasts exactly its logical length in samples. A sequence
    // is new after kFreshStartMs of silence, or when the old mapping would
    // place it in the past.
    void change(std::int64_t logical_ms, std::uint32_t divisor);

    // Renders the next count samples, applying each change at its sample.
    void render(std::int16_t* out, std::size_t count);

    // Samples rendered so far.
    std::int64_t position() const { return position_; }

private:
    struct Change {
        std::int64_t sample;
        std::uint32_t divisor;
    };

    bool idle() const { return queued_ == 0 && divisor_ == 0; }
    bool starts_sequence(std::int64_t logical_ms) const;
    void apply(std::uint32_t divisor);
    std::int16_t next_sample();

    // Pending changes in order of their samples. A game queues a handful
    // within the latency; when full, the newest is dropped.
    std::array<Change, 1024> queue_{};
    std::size_t head_ = 0;
    std::size_t queued_ = 0;

    std::int64_t position_ = 0;
    std::int64_t anchor_ms_ = 0;      // a logical time ...
    std::int64_t anchor_sample_ = 0;  // ... and the sample it lands on
    bool anchored_ = false;
    std::int64_t last_change_ms_ = 0;

    std::uint32_t divisor_ = 0;  // sounding now, 0 silent
    double phase_ = 0;           // 0-1 through the period; high for the first half
    double step_ = 0;            // phase per sample, 0 when nothing is heard
};

}  // namespace pc::sdl
