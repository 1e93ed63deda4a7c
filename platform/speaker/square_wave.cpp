// A square wave with PolyBLEP edges: each jump is smoothed over the sample
// on either side by a polynomial that cancels most of what would fold back
// below the Nyquist frequency, so high tones stay clean.
#include "platform/speaker/square_wave.h"

#include <algorithm>
#include <cmath>

#include "platform/speaker/schedule.h"
#include "platform/speaker/timer.h"

namespace pc::speaker {
namespace {

// The correction near a rising edge at phase 0, for a phase t (0-1)
// advancing dt per sample.
double blep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

} // namespace

void SquareWave::at(std::int64_t sample, std::uint32_t divisor) {
    sample = std::max(sample, position_);
    if (queued_ > 0) {
        Change& last = queue_[(head_ + queued_ - 1) % queue_.size()];
        // Two changes on one sample: only the later is ever heard. With the
        // queue full the newest takes the last place, so the speaker always
        // ends in the state it was last set to (a silence is never lost).
        if (sample <= last.sample || queued_ == queue_.size()) {
            last.divisor = divisor;
            return;
        }
    }
    queue_[(head_ + queued_) % queue_.size()] = {sample, divisor};
    ++queued_;
}

void SquareWave::cut() {
    queued_ = 0;
    apply(0);
}

void SquareWave::apply_due() {
    while (queued_ > 0 && queue_[head_].sample <= position_) {
        apply(queue_[head_].divisor);
        head_ = (head_ + 1) % queue_.size();
        --queued_;
    }
}

void SquareWave::render(std::int16_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        apply_due();
        out[i] = next_sample();
        ++position_;
    }
}

void SquareWave::skip(std::int64_t count) {
    const std::int64_t end = position_ + std::max<std::int64_t>(count, 0);
    while (queued_ > 0 && queue_[head_].sample <= end) {
        position_ = std::max(position_, queue_[head_].sample);
        apply_due();
    }
    position_ = end;
}

// A new pitch carries on from the current phase, so a retune has no gap; a
// tone out of silence starts in the middle of its high half, a clean value.
void SquareWave::apply(std::uint32_t divisor) {
    if (divisor == divisor_) return;
    const bool from_silence = divisor_ == 0;
    divisor_ = divisor;
    if (divisor == 0) {
        step_ = 0;
        return;
    }
    const double hz = static_cast<double>(kTimerHz) / divisor;
    step_ = hz < kSampleRate / 2.0 ? hz / kSampleRate : 0.0; // beyond Nyquist: nothing to hear
    if (from_silence) phase_ = 0.25;
}

std::int16_t SquareWave::next_sample() {
    if (step_ == 0) return 0;
    double value = phase_ < 0.5 ? 1.0 : -1.0;
    value += blep(phase_, step_);
    value -= blep(std::fmod(phase_ + 0.5, 1.0), step_);
    phase_ += step_;
    if (phase_ >= 1.0) phase_ -= 1.0;
    return static_cast<std::int16_t>(std::lround(value * kAmplitude));
}

} // namespace pc::speaker
