// The journal: the record of the game in play, built from what the keyboard
// service sees (each key wait the game names, each code getch takes, the
// seed time() gives) and handed to the backend to keep. A wait enters the
// record at its first read, with the screen as it is then. Every code read is
// kept before the game shows anything it leads to (the screen presented, a
// write to standard output), and when the game blocks for a person with a
// code not kept yet: a game ended at any moment, keys typed ahead or not,
// resumes where its record ends without showing again what it had shown.
// The speaker is not waited for: a tune a key starts sounds at once (a
// resumed game sounds nothing of what it plays back), and the keep inside
// its first tone costs it nothing, as the speaker's schedule lets the game
// run late inside a tune.
#include <optional>

#include "platform/backend.h"
#include "platform/graphics/screen.h"
#include "platform/pc.h"
#include "platform/record/record.h"
#include "platform/services/internal.h"

namespace pc {
namespace {

bool on = false;
Record record;
std::optional<RecordedWait> named; // named by the game, not read yet
Screen at_last_wait;               // the screen at the last wait's first read
bool unkept = false;               // a code read since the record was last kept

void seal() {
    record.screen = sha256(at_last_wait.pixels.data(), at_last_wait.pixels.size());
}

void keep() {
    seal();
    backend::keep_journal(record);
    unkept = false;
}

bool is_player_count(int code) {
    return code >= '2' && code <= '4';
}

} // namespace

void start_journal() {
    on = true;
}

void services::journal_wait_named(int kind, int player) {
    if (on) named = RecordedWait{static_cast<quill::KeyWait>(kind), player, {}};
}

void services::journal_reads() {
    if (!on || !named) return;
    record.waits.push_back(std::move(*named));
    named.reset();
    // A fast-forward reaches the screen of its last wait only.
    if (fast_forwarding() && !fast_forward_at_last_wait()) return;
    at_last_wait.pixels = screen().pixels;
}

// The title's answer counts the players at once: the game knows them from
// then on.
void services::journal_read(int code) {
    if (!on || record.waits.empty()) return;
    record.waits.back().codes.push_back(static_cast<std::uint8_t>(code));
    if (record.waits.size() == 1 && is_player_count(code)) record.players = code - '0';
    unkept = unkept || !fast_forwarding(); // a fast-forward reads what is kept already
}

// A game that has read no key has nothing to lose: a window opened and
// closed at the title leaves no game to resume.
void services::journal_before_shown() {
    if (on && unkept) keep();
}

// The seed is kept as soon as something shows: a game resumed before its
// first roll still rolls the dice the interrupted one would have.
void services::journal_seed(std::int64_t seconds) {
    if (!on) return;
    record.seed = seconds;
    unkept = unkept || !fast_forwarding();
}

// A wait named but not yet read is left out: the record ends where the game
// last read a key, and resumes from there.
void services::journal_ends(int status, bool by_request) {
    // Ended by a request while fast-forwarding: the journal stays as it was.
    if (!on || record.waits.empty() || fast_forwarding()) return;
    on = false;
    if (status == 0 && !by_request) {
        seal();
        backend::finish_journal(record);
    } else if (unkept) {
        keep();
    }
}

void services::reset_journal() {
    on = false;
    record = {};
    named.reset();
    unkept = false;
}

} // namespace pc
