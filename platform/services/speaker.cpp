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
std::uint32_t told = 0; // what the backend was last told

// A game catching up is silent: a tone that sounds as it falls behind is
// ended, and nothing else is said (a silence told again would wake a
// resting output).
void tell() {
    if (services::fast_forwarding()) return;
    if (services::catching_up()) {
        if (told != 0) backend::speaker(logical_ms(), 0);
        told = 0;
        return;
    }
    backend::speaker(logical_ms(), divisor);
    told = divisor;
}

} // namespace

void sound(unsigned frequency) {
    const std::uint32_t d = speaker::divisor_for(frequency);
    if (d == 0) return; // too low to set: the tone or the silence goes on
    divisor = d;
    tell();
}

void nosound() {
    divisor = 0;
    tell();
}

std::uint32_t services::speaker_divisor() {
    return divisor;
}

void services::reset_speaker() {
    divisor = 0;
    told = 0;
}

} // namespace pc
