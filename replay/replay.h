// Runs the program headless with given keys and clock, and hands back its
// standard output, the speaker's changes, the positions it left and, through
// a hook, the screen at every key wait. Every run starts from a freshly
// reset platform and game.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/graphics/screen.h"
#include "platform/record/record.h"

namespace replay {

using pc::headless::Result;
using pc::headless::SpeakerChange;

struct Input {
    std::int64_t wall_seconds = 0; // what time() answers; randomize seeds from it
    std::vector<int> keys;         // key codes; a two-code key is 0 then its code
    bool typed_ahead = false;      // every key already in the buffer at the start
    bool journal = false;          // keep a journal (Result::journal)
    // A record played first: fast-forwarded to its last wait, or watched.
    std::optional<pc::Record> fast_forward{};
    std::optional<pc::Record> watch{};
    // Called before each write to standard output (Script::on_output).
    std::function<void(const Result& so_far)> on_output{};
};

struct Game {
    Result result;           // standard output, speaker, how it ended
    std::array<int, 5> pl{}; // the positions the run left
    int key_waits = 0;       // times the program blocked for a key
};

// Called each time the program blocks for a key with the buffer empty, with
// what the run has recorded so far, the screen as the player sees it and the
// key wait it blocks in (kind, player, number; the title's question blocks
// once for each key it reads until 2, 3 or 4).
using KeyWaitInfo = pc::KeyWaitInfo;
using OnKeyWait =
    std::function<void(const Result& so_far, const pc::Screen& screen, const KeyWaitInfo& wait)>;

// Runs routine from a fresh platform and fresh game globals.
Game run(const std::function<void()>& routine, const Input& input, const OnKeyWait& on_wait = {});

// The whole program, as it starts.
Game play(const Input& input, const OnKeyWait& on_wait = {});

// A game and the digest of its screen at each key wait, in order.
struct Recording {
    Game game;
    std::vector<std::string> screens;
};
Recording record(const Input& input);

// The screen at key wait `wait` (0 = the first) of the game; none if the
// game has fewer waits.
std::optional<pc::Screen> screen_at_wait(const Input& input, int wait);

// The SHA-256 of the screen's colour indices, row by row, in hex.
std::string digest(const pc::Screen& screen);

} // namespace replay
