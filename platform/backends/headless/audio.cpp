// The speaker without a sound card: every change is recorded with its time.
#include "platform/backend.h"
#include "platform/backends/headless/session.h"

namespace pc::backend {

void speaker(std::int64_t logical_ms, std::uint32_t divisor) {
    headless::session().result.speaker.push_back({logical_ms, divisor});
}

// No output with a clock of its own: delays keep the virtual clock.
std::int64_t speaker_due_ms(std::int64_t /*logical_ms*/, std::int64_t own) {
    return own;
}

} // namespace pc::backend
