// The one seam between the shared services and the outside world, in both
// directions. Each executable links exactly one backend (headless, sdl or
// web) that defines the functions of pc::backend; everything with meaning
// stays in the shared services. A backend includes this header, the screen
// (platform/graphics/screen.h), the speaker library (platform/speaker/) and
// nothing else of the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/graphics/screen.h"

namespace pc {

// A key wait: its kind (quill::KeyWait in game/key_waits.h), the player it
// is for (0 on the opening screens) and its number, 0 for the title and one
// more at each key wait after it. Before the first: kind 0 (none), number -1.
struct KeyWaitInfo {
    int kind = 0;
    int player = 0;
    std::int64_t number = -1;
    bool operator==(const KeyWaitInfo&) const = default;
};

struct Record; // a game's record, platform/record/record.h

} // namespace pc

namespace pc::backend {

constexpr std::int64_t kForever = INT64_MAX;

// Opens the display; on failure fills why and returns false.
bool open_display(std::string& why);
void close_display();

// Shows a finished screen. Called when the game blocks, only if it changed.
void present(const Screen& screen);

// Blocks until the monotonic clock reaches deadline_ms (kForever: no
// deadline) or an input event arrives. Keys go into the keyboard buffer
// with pc::push_key, a request to end with pc::request_quit. May return
// early; callers loop.
void wait_input(std::int64_t deadline_ms);

// Sets the speaker at logical time logical_ms: a divisor of the timer
// (platform/speaker/timer.h), or 0 for silence.
void speaker(std::int64_t logical_ms, std::uint32_t divisor);

// When a delay that ends at logical time logical_ms may end, on the
// monotonic clock: while a tone sequence sounds, an output with a clock of
// its own says (so the game keeps step with what is heard, and that clock's
// drift from the system's never moves a tone); otherwise, or with no such
// output, `own` (where the logical clock puts it).
std::int64_t speaker_due_ms(std::int64_t logical_ms, std::int64_t own);

// A new key wait begins: the game has named it (pc::key_wait) and reads its
// keys next. The page tells it to its controls, gamepads use its kind.
void key_wait_begins(const KeyWaitInfo& wait);

// Seconds since 1970, and a monotonic clock in milliseconds.
std::int64_t wall_seconds();
std::int64_t monotonic_ms();

// The process's standard output.
void write_stdout(const char* bytes, std::size_t count);
void flush_stdout();
bool stdout_is_terminal();

// ---- records: the journal, resume and watching again ----

// Reads the program's command line before the game starts (the desktop's
// --resume and --replay FILE) and may call pc::start_journal,
// pc::fast_forward or pc::watch.
void start(int argc, char** argv);

// The journal of the game in play, its whole record, each time the game has
// read a key and is about to show what the key leads to (a present, standard
// output) or to block for a person, and when a request from outside ends it: kept durably, so that
// the game outlives its process. The backend writes it in the form it keeps.
void keep_journal(const Record& record);
// The game ended by its own rules (q, or the key after a win): the journal
// is finished, with its final record.
void finish_journal(const Record& record);
// A record given to fast_forward or watch does not play on this build as it
// says (why tells where it parts), or was of a game that had already ended
// (its journal is finished then); nothing more of it is kept.
[[noreturn]] void refuse_record(const std::string& why);

// Ends the program with this status (the headless backend hands control
// back to its runner instead).
[[noreturn]] void terminate(int status);

} // namespace pc::backend

// ---- what a backend may call ------------------------------------------------

namespace pc {

// The key wait whose keys the game reads now (see KeyWaitInfo). Every key
// code getch takes belongs to it.
KeyWaitInfo current_key_wait();

// Puts one key code into the type-ahead buffer (a two-code key is two calls:
// 0, then the scan code). A full buffer drops the newest key whole.
void push_key(int code);

// How many key codes wait in the type-ahead buffer.
int keys_typed_ahead();

// From now on the keys typed ahead are the ones another gives, which the
// game must reach (an online room's: every key its game reads comes from
// the room). While any waits to be read the game is behind and catches up
// as a fast-forward does: its delays end at once (the logical clock moving
// on, the monotonic clock made to agree), its speaker is silent and nothing
// is presented; it plays live again from the first read that finds no key
// waiting.
void catch_up_on_typed_ahead();

// Asks the game to end (window closed, a signal): the routine the game gave
// on_quit runs at its next wait. Safe to call from a signal handler.
void request_quit();

// The logical clock in milliseconds since the program started (or the last
// reset_platform), the time stamped on every speaker change.
std::int64_t logical_ms();

// The game's last message, as standard output had it: the text of its last
// line, trailing blanks left out ("" before the first). A fast-forward
// writes no output, so a backend that reads messages from the output learns
// here what the screen says once it has played.
std::string last_message();

// Keeps a journal of this game through keep_journal and finish_journal.
void start_journal();

// Plays the game on the record's keys to its last key wait with no waits, no
// sound, no presents and no standard output; from there it goes on live,
// its journal (if kept) continuing the same record. Call before the game starts.
void fast_forward(const Record& record);

// Plays the record again at a person's pace, with its sound: each key wait
// is answered by the record after a pause; a key only stops it (q, Q or Esc,
// as a request to end). Call before the game starts.
void watch(const Record& record);

// Gives back what the graphics layer keeps between drawings beyond a small
// part (the seed fill's buffers after a large fill; the next large fill
// takes it again). For a runner that keeps many games waiting (the server).
void trim_memory();

// Returns every service and the graphics layer to the state of a freshly
// started program: screen closed and black, graphics and text state at their
// initial values, keyboard empty, logical clock at 0, speaker off, random
// state 1, console cursor at column 0, quit handler cleared, no journal, no
// record playing. For a runner
// that starts the program many times in one process (the headless one).
void reset_platform();

} // namespace pc
