// The logical clock: delays add exactly their length to it and then wait for
// the monotonic clock to reach it, so a run of delays never drifts. While a
// tone sequence sounds, the audio output says when a delay ends instead, and
// the logical clock's origin follows it: the game keeps step with what is
// heard, whichever of the two clocks runs faster.
#include <algorithm>
#include <cstdint>

#include "platform/backend.h"
#include "platform/pc.h"
#include "platform/services/internal.h"

namespace pc {
namespace {

// An output that stops cannot hold the game up longer than this a delay.
constexpr std::int64_t kHeldMs = 250;

bool started = false;
std::int64_t origin = 0;  // monotonic time of logical 0
std::int64_t logical = 0; // ms since origin

// A program that never reset starts its clock at its first use.
void start_if_needed() {
    if (!started) {
        origin = backend::monotonic_ms();
        logical = 0;
        started = true;
    }
}

} // namespace

std::int64_t logical_ms() {
    start_if_needed();
    return logical;
}

void delay(unsigned ms) {
    services::present_if_dirty();
    services::run_quit_if_requested();
    start_if_needed();
    logical += ms;
    if (services::fast_forwarding()) return; // no waits: only the logical clock moves
    if (services::catching_up()) {           // no waits, and the monotonic clock agrees
        services::rebase_clock();
        return;
    }
    for (;;) {
        const std::int64_t own = origin + logical;
        const std::int64_t due = std::min(backend::speaker_due_ms(logical, own), own + kHeldMs);
        if (backend::monotonic_ms() >= due) {
            origin = due - logical; // the clock follows the output's
            return;
        }
        backend::wait_input(due);
        services::run_quit_if_requested();
    }
}

void services::catch_up_clock() {
    start_if_needed();
    logical = std::max(logical, backend::monotonic_ms() - origin);
}

// After a fast-forward the logical clock stands where its delays took it;
// the monotonic clock is made to agree, so the next delay waits its length.
void services::rebase_clock() {
    start_if_needed();
    origin = backend::monotonic_ms() - logical;
}

void services::reset_clock() {
    started = false;
    start_if_needed();
}

} // namespace pc
