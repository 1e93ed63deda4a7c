// The speaker on the page's Web Audio: the speaker's schedule decides when
// each change is heard on the page's audio clock, and when the audio may
// rest; the page only sets the oscillator at those times (web/speaker.mjs).
#include <cmath>
#include <cstdint>

#include "platform/backend.h"
#include "platform/backends/web/page.h"
#include "platform/speaker/schedule.h"
#include "platform/speaker/timer.h"

namespace pc::backend {
namespace {

speaker::Schedule schedule;

double seconds(std::int64_t sample) {
    return static_cast<double>(sample) / speaker::kSampleRate;
}

} // namespace

void speaker(std::int64_t logical_ms, std::uint32_t divisor) {
    const double clock = web_speaker_clock();
    if (clock < 0) return; // silent, and nothing to keep in step with
    const auto position = static_cast<std::int64_t>(std::llround(clock * speaker::kSampleRate));
    const std::int64_t at = schedule.place(logical_ms, divisor, position);
    const std::int64_t rest = schedule.rest_from();
    const double hz = divisor == 0 ? 0.0 : static_cast<double>(speaker::kTimerHz) / divisor;
    web_speaker_change(seconds(at), hz, rest == speaker::kNever ? -1.0 : seconds(rest));
}

// The page's delays keep the system's clock; its schedule pins each
// sequence far enough ahead of the audio clock.
std::int64_t speaker_due_ms(std::int64_t /*logical_ms*/, std::int64_t own) {
    return own;
}

} // namespace pc::backend
