// Runs a routine on the headless backend: scripted keys, a virtual clock
// (delays take no real time), a recorded speaker and captured standard
// output. Every run starts from a freshly reset platform.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/graphics/screen.h"
#include "platform/record/record.h"

namespace pc::headless {

// One change of the speaker: at logical time ms, divisor (0 = silent).
struct SpeakerChange {
    std::int64_t ms;
    std::uint32_t divisor;
    bool operator==(const SpeakerChange&) const = default;
};

struct Result {
    bool exited = false;         // the routine ended through exit()
    int status = -1;             // its exit status
    bool script_ran_out = false; // it waited for a key after the last one
    std::string error;           // names the wait when the script ran out
    std::string out;             // every byte written to standard output
    std::vector<SpeakerChange> speaker;
    std::vector<KeyWaitInfo> key_waits; // every key wait the game named, in order
    std::int64_t end_ms = 0;            // logical clock at the end
    // How many bytes of out had been written when the display was last
    // closed; std::string::npos while it never was.
    std::size_t out_when_closed = std::string::npos;
    // The journal as last kept (the text of its record), "" if none was.
    std::string journal;
    bool journal_finished = false; // the game ended by its own rules
    std::string refused;           // why a record to play was refused
};

struct Script {
    // Key codes in order; a two-code key is written as 0 followed by its code.
    std::vector<int> keys;
    // false: each time the program blocks for a key with the buffer empty,
    // the next key (both codes of a two-code key) is typed.
    // true: every key is already typed ahead before the routine starts.
    bool typed_ahead = false;
    // What time() returns (seconds since 1970); randomize seeds from it.
    std::int64_t wall_seconds = 0;
    // false: opening the display fails as it does on a machine with no screen.
    bool display_available = true;
    // Called each time the program blocks for a key with the buffer empty,
    // before the next scripted key is typed, with what the run has recorded
    // so far: lets a test or fuzzer check the program's state at every wait.
    // The wait it blocks in is pc::current_key_wait().
    std::function<void(const Result& so_far)> on_key_wait;
    // Called when the program blocks for a key after the last scripted one:
    // appends the next key's codes to keys, or returns false to end the run
    // as a script that ran out. Lets a runner feed keys as they come.
    std::function<bool(std::vector<int>& keys)> more_keys;
    // Called before each write to standard output, with what the run has
    // recorded so far (the journal as kept then, the output before it).
    std::function<void(const Result& so_far)> on_output;
    // Keep a journal of the game (Result::journal).
    bool journal = false;
    // A record to fast-forward, or to watch, before the scripted keys.
    std::optional<pc::Record> fast_forward{};
    std::optional<pc::Record> watch{};
};

// Runs routine (typically the game's main) until it calls exit, returns, or
// waits for a key the script does not have.
Result run(const std::function<void()>& routine, const Script& script);

// The screen as the last run left it.
const Screen& last_screen();

// Writes a screen as an indexed PNG with the 16 palette colours; false on failure.
bool write_png(const Screen& screen, const std::string& path);

} // namespace pc::headless
