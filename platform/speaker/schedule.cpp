// The logical-time-to-sample mapping of the speaker's changes.
#include "platform/speaker/schedule.h"

#include <algorithm>

namespace pc::speaker {
namespace {

constexpr std::int64_t samples(std::int64_t ms) {
    return ms * kSamplesPerMs;
}

} // namespace

std::int64_t Schedule::mapped(std::int64_t logical_ms) const {
    return anchor_sample_ + samples(logical_ms - anchor_ms_);
}

bool Schedule::sounding(std::int64_t logical_ms, std::int64_t position) const {
    if (!anchored_) return false;
    if (last_divisor_ == 0 && logical_ms - last_ms_ >= kFreshStartMs) return false;
    return mapped(logical_ms) <= position + start_after_ + run_ahead_ + samples(kFreshStartMs);
}

bool Schedule::starts_sequence(std::int64_t logical_ms, std::int64_t position) const {
    return !sounding(logical_ms, position) || mapped(logical_ms) < position;
}

std::int64_t Schedule::place(std::int64_t logical_ms, std::uint32_t divisor,
                             std::int64_t position) {
    if (starts_sequence(logical_ms, position)) {
        anchored_ = true;
        anchor_ms_ = logical_ms;
        // Never before a change already placed: a pin afresh after the
        // output stopped may fall short of changes placed far ahead.
        anchor_sample_ = std::max(position + start_after_, last_sample_);
    }
    // Logical time never goes back, so within a pin neither do samples.
    last_ms_ = logical_ms;
    last_sample_ = mapped(logical_ms);
    last_divisor_ = divisor;
    return last_sample_;
}

std::int64_t Schedule::ready_from(std::int64_t logical_ms, std::int64_t position) const {
    // Behind already: the game goes on at once, and its next change pins afresh.
    return sounding(logical_ms, position) ? mapped(logical_ms) - run_ahead_ : kNever;
}

void Schedule::cut(std::int64_t position) {
    anchored_ = false;
    last_sample_ = position; // the silence, there
    last_divisor_ = 0;
}

std::int64_t Schedule::rest_from() const {
    return last_divisor_ == 0 ? last_sample_ + samples(kRestAfterMs) : kNever;
}

} // namespace pc::speaker
