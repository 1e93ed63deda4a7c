// When each speaker change is heard: the game stamps changes with its
// logical clock in milliseconds, an audio output counts samples. The rules
// here are shared by every backend that makes sound, whether it renders the
// samples itself (desktop) or hands the times to an audio clock (browser).
#pragma once

#include <cstdint>

namespace pc::speaker {

constexpr int kSampleRate = 48000;
constexpr int kSamplesPerMs = kSampleRate / 1000;
// A change is heard this long after the stream position at which it was
// made: room for the audio side to have it before it renders that sample.
constexpr int kLatencyMs = 50;
// Silence at least this long ends a sequence: the next change is pinned
// afresh, so the sound card's clock drifting from the system's never adds up.
constexpr int kFreshStartMs = 250;
// Silence this long with nothing to follow lets the audio output rest.
constexpr int kRestAfterMs = 1000;
constexpr std::int64_t kNever = INT64_MAX;

class Schedule {
  public:
    // The sample at which a change at logical_ms is heard, the stream having
    // reached `position`. A change that starts a new sequence pins where
    // logical time lies in the stream (position plus the latency); the
    // changes of a sequence, its rests included, keep that mapping, so each
    // tone and rest lasts exactly its logical length in samples. A sequence
    // is new after kFreshStartMs of silence, or when the old mapping would
    // place the change in the past or further ahead than the audio side
    // could have fallen behind (the clocks parted). Samples never go back.
    std::int64_t place(std::int64_t logical_ms, std::uint32_t divisor, std::int64_t position);

    // The sample from which the output may rest: kRestAfterMs into a silence
    // with nothing after it; kNever while a tone sounds.
    std::int64_t rest_from() const;

    // The sample of the last change: once the stream is past it, everything
    // scheduled has been heard (a tone still sounding aside).
    std::int64_t last_sample() const { return last_sample_; }

  private:
    bool starts_sequence(std::int64_t logical_ms, std::int64_t position) const;
    std::int64_t mapped(std::int64_t logical_ms) const;

    bool anchored_ = false;
    std::int64_t anchor_ms_ = 0;     // a logical time ...
    std::int64_t anchor_sample_ = 0; // ... and the sample it lands on
    std::int64_t last_ms_ = 0;
    std::int64_t last_sample_ = 0;
    std::uint32_t last_divisor_ = 0;
};

} // namespace pc::speaker
