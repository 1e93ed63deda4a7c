// A record played back. Fast-forward: the game runs on the record's codes
// with no waits, no sound, no presents and no standard output until the
// record's last wait has read its codes, and goes on live from there.
// Watching: every wait is answered by the record after a pause, with sound
// and pictures as the game makes them. Either way the game must name the
// waits the record names and read exactly their codes, and the screen at the
// last wait must be the record's: anything else is refused, as a record this
// build does not play as it says.
#include <string>

#include "platform/backend.h"
#include "platform/graphics/screen.h"
#include "platform/pc.h"
#include "platform/record/record.h"
#include "platform/services/internal.h"

namespace pc {
namespace {

// How long each watched key wait shows before the record answers it.
constexpr unsigned kWatchPauseMs = 700;

enum class Mode { off, fast, watch };

Mode mode = Mode::off;
pc::Record playing;
std::size_t wait = 0;    // the record's wait being read, once begun
bool begun = false;      // the game has named the record's first wait
std::size_t code = 0;    // its next code
bool first_read = true;  // the wait has not been read yet
bool ended_game = false; // the fast-forward ended with the game

[[noreturn]] void parts(const std::string& where) {
    mode = Mode::off;
    backend::refuse_record("This record does not play on this version of the game: " + where + ".");
}

std::string at(std::size_t w) {
    return "at key wait " + std::to_string(w);
}

bool at_last() {
    return begun && wait + 1 == playing.waits.size();
}

// The record has played out: a fast-forward goes live (the backend learns
// the wait it stands at, unless a new one is being named), a watched game
// ends.
void over(bool in_wait) {
    if (mode == Mode::fast) {
        mode = Mode::off;
        services::rebase_clock();
        if (in_wait) backend::key_wait_begins(current_key_wait());
        return;
    }
    mode = Mode::off;
    request_quit();
}

// A watched wait stands as long as a person would take to answer it: the
// program blocks as at a key wait, and the logical clock then catches up
// with the time that passed, as after a key wait.
void pause_as_a_person() {
    services::present_if_dirty();
    const std::int64_t until = backend::monotonic_ms() + kWatchPauseMs;
    while (backend::monotonic_ms() < until) {
        backend::wait_input(until);
        services::run_quit_if_requested();
    }
    services::catch_up_clock();
}

} // namespace

void fast_forward(const pc::Record& record) {
    playing = record;
    mode = Mode::fast;
}

void watch(const pc::Record& record) {
    playing = record;
    mode = Mode::watch;
}

bool services::fast_forwarding() {
    return mode == Mode::fast;
}

bool services::fast_forward_at_last_wait() {
    return mode == Mode::fast && at_last() && first_read;
}

bool services::watching() {
    return mode == Mode::watch;
}

void services::record_wait_named(int kind, int player) {
    if (mode == Mode::off) return;
    if (begun && code < playing.waits[wait].codes.size())
        parts(at(wait) + " the game read fewer keys than the record holds");
    if (at_last()) return over(false); // a wait past the record: the game goes on live
    wait = begun ? wait + 1 : 0;
    begun = true;
    code = 0;
    first_read = true;
    const pc::RecordedWait& w = playing.waits[wait];
    if (static_cast<int>(w.kind) != kind || w.player != player)
        parts(at(wait) + " the game asks for " +
              quill::kind_name(static_cast<quill::KeyWait>(kind)) + " of player " +
              std::to_string(player) + ", the record holds " + quill::kind_name(w.kind) +
              " of player " + std::to_string(w.player));
}

void services::record_reads() {
    if (mode == Mode::off || !begun || !first_read) return;
    if (at_last() && pc::sha256(screen().pixels.data(), screen().pixels.size()) != playing.screen)
        parts(at(wait) + " the screen differs from the record's");
    first_read = false;
    if (mode == Mode::watch) pause_as_a_person();
}

bool services::record_code(int& next) {
    if (mode == Mode::off) return false;
    if (!begun) parts("the game reads a key before it names its first key wait");
    const pc::RecordedWait& w = playing.waits[wait];
    if (code < w.codes.size()) {
        next = w.codes[code++];
        return true;
    }
    if (!at_last()) parts(at(wait) + " the game reads more keys than the record holds");
    over(true);
    return false;
}

void services::record_game_ends() {
    if (mode == Mode::off) return;
    const bool played_out = begun && at_last() && code == playing.waits[wait].codes.size();
    if (!played_out) parts(at(wait) + " the game ends, and the record goes on after it");
    if (mode == Mode::fast) {
        mode = Mode::off;
        ended_game = true;
    }
}

bool services::fast_forward_ended_game() {
    return ended_game;
}

bool services::recorded_seed(std::int64_t& seconds) {
    if (mode == Mode::off || !playing.seed) return false;
    seconds = *playing.seed;
    return true;
}

void services::reset_fast_forward() {
    mode = Mode::off;
    playing = {};
    wait = 0;
    begun = false;
    code = 0;
    first_read = true;
    ended_game = false;
}

} // namespace pc
