// A square wave with PolyBLEP edges: each jump is smoothed over the sample
// on either side by a polynomial that cancels most of what would fold back
// below the Nyquist frequency, so high tones stay clean.
#include "platform/backends/sdl/square_wave.h"

#include <algorithm>
#include <cmath>

namespace pc::sdl {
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

}  // namespace

bool SquareWave::starts_sequence(std::int64_t logical_ms) const {
    if (!anchored_) return true;
    if (!idle()) return false;
    const std::int64_t mapped = anchor_sample_ + (logical_ms - anchor_ms_) * kSamplesPerMs;
    return logical_ms - last_change_ms_ >= kFreshStartMs || mapped < position_;
}

void SquareWave::change(std::int64_t logical_ms, std::uint32_t divisor) {
    if (starts_sequence(logical_ms)) {
        anchored_ = true;
        anchor_ms_ = logical_ms;
        anchor_sample_ = position_ + std::int64_t{kLatencyMs} * kSamplesPerMs;
    }
    last_change_ms_ = logical_ms;
    std::int64_t sample = anchor_sample_ + (logical_ms - anchor_ms_) * kSamplesPerMs;
    // Never before a sample already rendered or a change already queued.
    sample = std::max(sample, position_);
    if (queued_ > 0) {
        sample = std::max(sample, queue_[(head_ + queued_ - 1) % queue_.size()].sample);
    }
    if (queued_ == queue_.size()) return;
    queue_[(head_ + queued_) % queue_.size()] = {sample, divisor};
    ++queued_;
}

void SquareWave::render(std::int16_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        while (queued_ > 0 && queue_[head_].sample <= position_) {
            apply(queue_[head_].divisor);
            head_ = (head_ + 1) % queue_.size();
            --queued_;
        }
        out[i] = next_sample();
        ++position_;
    }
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
    const double hz = static_cast<double>(backend::kTimerHz) / divisor;
    step_ = hz < kSampleRate / 2.0 ? hz / kSampleRate : 0.0;  // beyond Nyquist: nothing to hear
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

}  // namespace pc::sdl
