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

bool Schedule::starts_sequence(std::int64_t logical_ms, std::int64_t position) const {
    if (!anchored_) return true;
    if (last_divisor_ == 0 && logical_ms - last_ms_ >= kFreshStartMs) return true;
    const std::int64_t at = mapped(logical_ms);
    return at < position || at > position + samples(kLatencyMs + kFreshStartMs);
}

std::int64_t Schedule::place(std::int64_t logical_ms, std::uint32_t divisor,
                             std::int64_t position) {
    if (starts_sequence(logical_ms, position)) {
        anchored_ = true;
        anchor_ms_ = logical_ms;
        anchor_sample_ = position + samples(kLatencyMs);
    }
    // Never before a change already placed (a fresh pin may fall short of
    // one placed far ahead).
    const std::int64_t at = std::max(mapped(logical_ms), last_sample_);
    last_ms_ = logical_ms;
    last_sample_ = at;
    last_divisor_ = divisor;
    return at;
}

std::int64_t Schedule::rest_from() const {
    return last_divisor_ == 0 ? last_sample_ + samples(kRestAfterMs) : kNever;
}

} // namespace pc::speaker
