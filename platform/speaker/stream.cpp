// How far the stream is from resting, from having played out, and from
// where the game may go on.
#include "platform/speaker/stream.h"

#include <algorithm>

namespace pc::speaker {

std::int64_t Stream::due_us(std::int64_t logical_ms) const {
    const std::int64_t ready = schedule_.ready_from(logical_ms, position());
    if (ready == kNever) return kNever;
    // Rounded down: sooner is always safe, the change then only waits longer
    // in the queue.
    const std::int64_t ahead_us = (ready - clock()) * 1000000;
    const std::int64_t us =
        ahead_us >= 0 ? ahead_us / kSampleRate : -((-ahead_us + kSampleRate - 1) / kSampleRate);
    return rendered_at_us_ + us;
}

std::int64_t Stream::samples_until_rest() const {
    const std::int64_t from = schedule_.rest_from();
    return from == kNever ? kNever : std::max<std::int64_t>(from - clock(), 0);
}

std::int64_t Stream::samples_until_heard(std::int64_t margin) const {
    return std::max<std::int64_t>(schedule_.last_sample() + margin - clock(), 0);
}

} // namespace pc::speaker
