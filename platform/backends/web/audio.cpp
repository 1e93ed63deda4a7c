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
bool any_change = false;
std::int64_t last_ms = 0; // when the last divisor was first set
std::uint32_t last_divisor = 0;

// Whether a change begins a sequence: the first, or one after enough silence
// that the schedule pins it afresh.
bool begins_sequence(std::int64_t logical_ms) {
    return !any_change || (last_divisor == 0 && logical_ms - last_ms >= speaker::kFreshStartMs);
}

double seconds(std::int64_t sample) {
    return static_cast<double>(sample) / speaker::kSampleRate;
}

} // namespace

void speaker(std::int64_t logical_ms, std::uint32_t divisor) {
    const double clock = web_speaker_clock();
    if (clock < 0) return; // silent, and nothing to keep in step with
    const auto position = static_cast<std::int64_t>(std::llround(clock * speaker::kSampleRate));
    const bool first = begins_sequence(logical_ms);
    if (!any_change || divisor != last_divisor) last_ms = logical_ms;
    any_change = true;
    last_divisor = divisor;
    const std::int64_t at = schedule.place(logical_ms, divisor, position);
    const std::int64_t rest = schedule.rest_from();
    const double hz = divisor == 0 ? 0.0 : static_cast<double>(speaker::kTimerHz) / divisor;
    web_speaker_change(seconds(at), hz, rest == speaker::kNever ? -1.0 : seconds(rest),
                       first ? 1 : 0);
}

// The page's delays keep the system's clock; its schedule pins each
// sequence far enough ahead of the audio clock.
std::int64_t speaker_due_ms(std::int64_t /*logical_ms*/, std::int64_t own) {
    return own;
}

} // namespace pc::backend
