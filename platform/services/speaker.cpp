// The PC speaker: the timer divisor of a tone, each change stamped with the
// logical clock so the backend can render it at its exact place.
#include <algorithm>
#include <cstdint>

#include "platform/backend.h"
#include "platform/pc.h"
#include "platform/services/internal.h"

namespace pc {
namespace {

constexpr unsigned kLowestFrequency = 19;  // below it the divisor would not fit 16 bits
std::uint32_t divisor = 0;

}  // namespace

void sound(unsigned frequency) {
    if (frequency < kLowestFrequency) return;  // the tone or the silence goes on
    // Above the timer's own rate the divisor would be 0, which means silence
    // to the backend: keep the highest pitch instead.
    divisor = std::max<std::uint32_t>(backend::kTimerHz / frequency, 1);
    backend::speaker(logical_ms(), divisor);
}

void nosound() {
    divisor = 0;
    backend::speaker(logical_ms(), 0);
}

std::uint32_t services::speaker_divisor() { return divisor; }

void services::reset_speaker() { divisor = 0; }

}  // namespace pc
