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

// A tune after a key starts once that key is journalled, never in between
// its tones.
void tell_speaker() {
    if (services::fast_forwarding()) return;
    services::journal_before_shown();
    backend::speaker(logical_ms(), divisor);
}

} // namespace

void sound(unsigned frequency) {
    const std::uint32_t d = speaker::divisor_for(frequency);
    if (d == 0) return; // too low to set: the tone or the silence goes on
    divisor = d;
    tell_speaker();
}

void nosound() {
    divisor = 0;
    tell_speaker();
}

std::uint32_t services::speaker_divisor() {
    return divisor;
}

void services::reset_speaker() {
    divisor = 0;
}

} // namespace pc
