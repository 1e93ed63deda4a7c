// What the services tell one another: resets, the quit check at every wait,
// the present before a block, the console's part in opening and closing the
// screen, and the readings behind platform/testing.h. Private to the
// services: backends see platform/backend.h, tests platform/testing.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc::services {

// Room for this many key codes; a full buffer drops the newest key, and a
// two-code key is kept or dropped as a whole.
constexpr std::size_t kTypeAheadCapacity = 4096;

// Runs the quit routine if an end was requested (the flag is cleared first);
// with no routine registered the program ends with status 0.
void run_quit_if_requested();

// A wait that blocked for input: the logical clock catches up with the
// monotonic clock, so later speaker stamps follow the player's own time.
void catch_up_clock();

// Number of key codes waiting.
int keys_waiting();

// Behind the keys typed ahead (catch_up_on_typed_ahead): no waits, no
// sound, no presents while any is waiting.
bool catching_up();

// Presents the screen through the backend if it changed since the last
// present; the services call it whenever the program is about to block.
void present_if_dirty();

// initgraph tells the console that a fresh screen is open: the status line
// starts again at column 0, the cursor's place after the mode is set.
void console_graphics_opened();

// closegraph tells the console that the graphics screen is gone: on a
// terminal the status line is cleared so that later text stands alone.
void console_graphics_closed();

// The divisor now on the speaker, 0 when silent.
std::uint32_t speaker_divisor();

// The text on the status line, trailing blanks left out.
std::string status_line_text();

// ---- the journal (journal.cpp) ----------------------------------------------------
// The game named a key wait; getch is about to read (before the code is
// taken); getch took a code; the game is about to show something (present
// the screen, write to standard output) or to block for a person, so every
// code read until now is kept first; time() answered; the program ends
// (by_request: a window closed or a signal, not the game's own end).
void journal_wait_named(int kind, int player);
void journal_reads();
void journal_read(int code);
void journal_before_shown();
void journal_seed(std::int64_t seconds);
void journal_ends(int status, bool by_request);

// ---- fast-forward and watching a record (fast_forward.cpp) ---------------------------
// While fast-forwarding nothing waits, sounds, is presented or reaches
// standard output: the game runs on the record's keys to its last key wait.
bool fast_forwarding();
// The fast-forward stands at the first read of the record's last wait.
bool fast_forward_at_last_wait();
// Watching: the record's keys answer every wait at a person's pace, and the
// keyboard only stops it.
bool watching();
void record_wait_named(int kind, int player);
void record_reads();
// The record's next code for the wait being read; false when it has none
// (fast-forward is over, or the watched game ends).
bool record_code(int& code);
// The game ends by its own rules (not by a request) while a record plays: a
// record that goes on past that end is refused; a fast-forward that ends
// there was the record of a game that had ended, and is over.
void record_game_ends();
// The fast-forward just ended with the game (record_game_ends).
bool fast_forward_ended_game();
// What time() answers while a record plays, if the record has its seed.
bool recorded_seed(std::int64_t& seconds);
// Fast-forward is over: the logical clock goes on from the monotonic clock.
void rebase_clock();
// Set while the quit routine runs for a request from outside.
bool ending_by_request();

void reset_journal();
void reset_fast_forward();
void reset_keyboard();
void reset_clock();
void reset_speaker();
void reset_chance();
void reset_console();
void reset_quit();

} // namespace pc::services
