// The speaker on the page's Web Audio: the speaker's schedule decides when
// each change is heard on the page's audio clock, and when the audio may
// rest; the page only sets the oscillator at those times (web/speaker.mjs).
//
// A sequence starts as soon as the page's audio still renders its first
// change exactly (the page's lead). While it sounds, the game's delays follow
// the audio clock, running ahead of it by the lead and kPageSlackMs, so a
// change handed over late by a busy page still comes before its time.
#include <cmath>
#include <cstdint>
#include <optional>

#include "platform/backend.h"
#include "platform/backends/web/page.h"
#include "platform/speaker/schedule.h"
#include "platform/speaker/timer.h"

namespace pc::backend {
namespace {

// How late the page's thread may hand over a change: it is shared with
// everything on the page, and on a machine with more work than cores its
// delay's timer fired up to 200 ms late (a whole ./test, the page's thread
// kept busy: tests/e2e_web/speaker_games.test.mjs). A change later than this
// holds the tone sounding past its end, which nothing can undo. It is also
// how far the screen runs ahead of the sound at the end of a tune, so it
// stays short of the turn chime: the game still waits for the chime's end.
constexpr std::int64_t kPageSlackMs = 200;

// Made with the first change the page can sound: its lead is known then.
std::optional<speaker::Schedule> schedule;
std::int64_t last_ms = 0; // when the last divisor was first set
std::uint32_t last_divisor = 0;
std::int64_t last_wait = -1; // the key wait of the last change

double seconds(std::int64_t sample) {
    return static_cast<double>(sample) / speaker::kSampleRate;
}

// The speaker clock's position in samples, or -1 while there is no audio.
std::int64_t position() {
    const double clock = web_speaker_clock();
    return clock < 0 ? -1 : static_cast<std::int64_t>(std::llround(clock * speaker::kSampleRate));
}

// Whether a change begins a sequence: the first, one after enough silence
// that the schedule pins it afresh, or the first after a key wait (the
// answer to a key sounds as soon as it can, not as far ahead as the game
// ran while the sequence before sounded). The page lets the silence before
// it take up any lag of the sequence before.
bool begins_sequence(std::int64_t logical_ms, std::int64_t wait) {
    return !schedule || wait != last_wait ||
           (last_divisor == 0 && logical_ms - last_ms >= speaker::kFreshStartMs);
}

} // namespace

void speaker(std::int64_t logical_ms, std::uint32_t divisor) {
    const std::int64_t now = position();
    if (now < 0) return; // silent, and nothing to keep in step with
    const std::int64_t wait = current_key_wait().number;
    const bool first = begins_sequence(logical_ms, wait);
    if (schedule && wait != last_wait) schedule->end_sequence();
    last_wait = wait;
    if (!schedule) {
        const auto lead =
            static_cast<std::int64_t>(std::ceil(web_speaker_lead() * speaker::kSampleRate));
        schedule.emplace(lead, lead + kPageSlackMs * speaker::kSamplesPerMs);
    }
    if (first || divisor != last_divisor) last_ms = logical_ms;
    last_divisor = divisor;
    const std::int64_t at = schedule->place(logical_ms, divisor, now);
    const std::int64_t rest = schedule->rest_from();
    const double hz = divisor == 0 ? 0.0 : static_cast<double>(speaker::kTimerHz) / divisor;
    web_speaker_change(seconds(at), hz, rest == speaker::kNever ? -1.0 : seconds(rest),
                       first ? 1 : 0);
}

// While a sequence sounds, a delay ends when the audio clock reaches where
// the schedule lets the game go on: that many samples from now, on the
// page's clock (rounded down: sooner is safe).
std::int64_t speaker_due_ms(std::int64_t logical_ms, std::int64_t own) {
    if (!schedule) return own;
    const std::int64_t now = position();
    if (now < 0) return own;
    const std::int64_t ready = schedule->ready_from(logical_ms, now);
    if (ready == speaker::kNever) return own;
    const auto ahead = static_cast<double>(ready - now) / speaker::kSamplesPerMs;
    return monotonic_ms() + static_cast<std::int64_t>(std::floor(ahead));
}

} // namespace pc::backend
