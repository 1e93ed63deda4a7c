// A request to end from outside (window closed, a signal) is only noted
// here; the game's own ending runs at its next wait.
#include <atomic>

#include "platform/backend.h"
#include "platform/pc.h"
#include "platform/services/internal.h"

namespace pc {
namespace {

std::atomic<bool> requested{false}; // may be set from a signal handler
void (*routine)() = nullptr;
bool by_request = false; // the routine runs for a request

} // namespace

void on_quit(void (*r)()) {
    routine = r;
}

void request_quit() {
    requested = true;
}

void services::run_quit_if_requested() {
    if (!requested.exchange(false)) return;
    by_request = true;
    if (routine) {
        routine();
    } else {
        exit(0);
    }
}

bool services::ending_by_request() {
    return by_request;
}

void services::reset_quit() {
    requested = false;
    by_request = false;
    routine = nullptr;
}

} // namespace pc
