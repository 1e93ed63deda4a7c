// What the services tell one another (and the headless runner): resets,
// the quit check at every wait, and a few readings for tests.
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

// The divisor now on the speaker, 0 when silent.
std::uint32_t speaker_divisor();

// The text on the status line, trailing blanks left out.
std::string status_line_text();

void reset_keyboard();
void reset_clock();
void reset_speaker();
void reset_chance();
void reset_console();
void reset_quit();

}  // namespace pc::services
