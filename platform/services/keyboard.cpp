// The keyboard: a type-ahead ring of key codes that nothing empties but
// getch, and the key wait the codes getch takes answer.
#include <array>
#include <cstdint>

#include "platform/backend.h"
#include "platform/pc.h"
#include "platform/services/internal.h"

namespace pc {
namespace {

std::array<std::uint8_t, services::kTypeAheadCapacity> ring;
std::size_t head = 0;            // oldest code
std::size_t count = 0;           // codes waiting
bool dropping_scan_code = false; // the 0 of a two-code key found no room
KeyWaitInfo wait;                // the key wait the game reads keys for
bool typed_by_another = false;   // catch_up_on_typed_ahead

bool empty() {
    return count == 0;
}

int pop() {
    const int code = ring[head];
    head = (head + 1) % ring.size();
    --count;
    return code;
}

// While a record is watched a key only stops it: q, Q or Esc, not the
// scan code of a two-code key.
bool stops_watching(int code) {
    static bool scan_code_next = false;
    const bool stop = !scan_code_next && (code == 'q' || code == 'Q' || code == 27);
    scan_code_next = !scan_code_next && code == 0;
    return stop;
}

} // namespace

void push_key(int code) {
    if (services::watching()) {
        if (stops_watching(code)) request_quit();
        return;
    }
    if (dropping_scan_code) { // the second half of a key that was dropped
        dropping_scan_code = false;
        return;
    }
    // A 0 takes room for its scan code too, so a key is never split.
    const std::size_t room = code == 0 ? 2 : 1;
    if (count + room > ring.size()) {
        dropping_scan_code = code == 0;
        return;
    }
    ring[(head + count) % ring.size()] = static_cast<std::uint8_t>(code);
    ++count;
}

void key_wait(int kind, int player) {
    wait = {kind, player, wait.number + 1};
    services::record_wait_named(kind, player);
    services::journal_wait_named(kind, player);
    // A fast-forward tells the backend only the wait it stops at.
    if (!services::fast_forwarding()) backend::key_wait_begins(wait);
}

KeyWaitInfo current_key_wait() {
    return wait;
}

int services::keys_waiting() {
    return static_cast<int>(count);
}

int keys_typed_ahead() {
    return static_cast<int>(count);
}

void catch_up_on_typed_ahead() {
    typed_by_another = true;
}

bool services::catching_up() {
    return typed_by_another && count > 0;
}

// A record that plays gives its codes first; a game that plays live, the
// type-ahead buffer. The journal sees every code taken, and each wait at its
// first read before a record playing moves past it (a fast-forward's last
// wait has its screen kept).
int getch() {
    services::present_if_dirty();
    services::run_quit_if_requested();
    services::journal_reads();
    services::record_reads();
    int code = 0;
    if (services::record_code(code)) {
        services::journal_read(code);
        return code;
    }
    services::run_quit_if_requested(); // a watched game that has played out
    if (empty()) {
        services::present_if_dirty();     // a fast-forward shows its screen now
        services::journal_before_shown(); // a person sees the game wait
        while (empty()) {
            backend::wait_input(backend::kForever);
            services::run_quit_if_requested();
        }
        services::catch_up_clock();
    }
    code = pop();
    services::journal_read(code);
    return code;
}

void services::reset_keyboard() {
    head = 0;
    count = 0;
    dropping_scan_code = false;
    wait = {};
    typed_by_another = false;
}

} // namespace pc
