// The PC speaker: the timer divisor of a tone, each change stamped with the
// logical clock so the backend can render it at its exact place.
#include <cstdint>

#include "platform/backend.h"
#include "platform/pc.h"
#include "platform/services/internal.h"
#include "platform/speaker/timer.h"

namespace pc {
namespace {

std::uint32_t divisor = 0;

} // namespace

void sound(unsigned frequency) {
    const std::uint32_t d = speaker::divisor_for(frequency);
    if (d == 0) return; // too low to set: the tone or the silence goes on
    divisor = d;
    if (!services::fast_forwarding()) backend::speaker(logical_ms(), divisor);
}

void nosound() {
    divisor = 0;
    if (!services::fast_forwarding()) backend::speaker(logical_ms(), 0);
}

std::uint32_t services::speaker_divisor() {
    return divisor;
}

void services::reset_speaker() {
    divisor = 0;
}

} // namespace pc
