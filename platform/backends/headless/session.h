// The state of one headless run, shared by the backend seam and the runner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/backends/headless/headless.h"

namespace pc::headless {

struct Session {
    Script script;
    std::size_t next_key = 0; // index of the next scripted key to type
    std::int64_t now_ms = 0;  // the virtual monotonic clock
    bool display_open = false;
    int presents = 0; // screens shown so far
    Result result;
};

Session& session();

// Keeps the screen as the player last saw it, for last_screen().
void keep_screen();

// Thrown by terminate() and caught by run(): control goes back to the test.
struct Terminated {
    int status;
};

// Thrown when a record to play is refused.
struct Refused {
    std::string why;
};

// Thrown when the program waits for a key the script does not have.
struct ScriptRanOut {
    std::string message;
};

} // namespace pc::headless
