// How far the stream is from resting and from having played out.
#include "platform/speaker/stream.h"

#include <algorithm>

namespace pc::speaker {

std::int64_t Stream::samples_until_rest() const {
    const std::int64_t from = schedule_.rest_from();
    return from == kNever ? kNever : std::max<std::int64_t>(from - position(), 0);
}

std::int64_t Stream::samples_until_heard(std::int64_t margin) const {
    return std::max<std::int64_t>(schedule_.last_sample() + margin - position(), 0);
}

} // namespace pc::speaker
