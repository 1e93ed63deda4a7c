// The journal: the record of the game in play, built from what the keyboard
// service sees (each key wait the game names, each code getch takes, the
// seed time() gives) and handed to the backend to keep. A wait enters the
// record at its first read, with the screen as it is then, so every record
// the backend keeps ends at a place where the game reads a key. It is kept
// whenever the game stops to wait for a person, not at every wait that keys
// typed ahead answer at once: the digest and the write then cost nothing
// while a tune is being scheduled.
#include <optional>

#include "platform/backend.h"
#include "platform/graphics/screen.h"
#include "platform/pc.h"
#include "platform/record/record.h"
#include "platform/services/internal.h"

namespace pc {
namespace {

bool on = false;
pc::Record record;
std::optional<pc::RecordedWait> named; // named by the game, not read yet
Screen at_last_wait;                   // the screen at the last wait's first read
bool changed = false;                  // read since the record was last kept

// A game that has read no key yet has nothing to lose: it is not kept, so a
// window opened and closed at the title leaves no game to resume.
void keep() {
    if (record.code_count() == 0) return;
    record.screen = pc::sha256(at_last_wait.pixels.data(), at_last_wait.pixels.size());
    backend::keep_journal(record);
    changed = false;
}

} // namespace

void start_journal() {
    on = true;
}

void services::journal_wait_named(int kind, int player) {
    if (on) named = pc::RecordedWait{static_cast<quill::KeyWait>(kind), player, {}};
}

void services::journal_reads() {
    if (!on || !named) return;
    // The title's last code answered it: the instructions follow.
    if (named->kind == quill::KeyWait::instructions && !record.waits.empty() &&
        !record.waits[0].codes.empty())
        record.players = record.waits[0].codes.back() - '0';
    record.waits.push_back(std::move(*named));
    named.reset();
    // A fast-forward reaches the screen of its last wait only; it keeps
    // nothing before it is over.
    if (fast_forwarding() && !fast_forward_at_last_wait()) return;
    at_last_wait.pixels = screen().pixels;
    changed = changed || !fast_forwarding();
}

void services::journal_read(int code) {
    if (!on || record.waits.empty()) return;
    record.waits.back().codes.push_back(static_cast<std::uint8_t>(code));
    changed = changed || !fast_forwarding(); // a fast-forward reads what is kept already
}

void services::journal_blocks() {
    if (on && changed && !record.waits.empty()) keep();
}

void services::journal_seed(std::int64_t seconds) {
    if (on) record.seed = seconds;
}

// A wait named but not yet read is left out: the record ends where the game
// last read a key, and resumes from there.
void services::journal_ends(int status, bool by_request) {
    // Ended while fast-forwarding: the journal it plays stays as it was.
    if (!on || record.waits.empty() || fast_forwarding()) return;
    on = false;
    if (status == 0 && !by_request) {
        record.screen = pc::sha256(at_last_wait.pixels.data(), at_last_wait.pixels.size());
        backend::finish_journal(record);
    } else if (changed) {
        keep();
    }
}

void services::reset_journal() {
    on = false;
    record = {};
    named.reset();
    changed = false;
}

} // namespace pc
