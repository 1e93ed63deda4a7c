// The golden games' fixture files. Each game's DIR/NAME.txt holds its inputs
// (clock, player count, the keys it reads) and what it did (how it ended,
// the positions, the speaker timeline, a digest of the screen at every key
// wait); DIR/NAME.stdout holds its standard output byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "replay/replay.h"

namespace replay {

struct GoldenGame {
    std::string name;              // the fixture's file name without .txt
    std::int64_t wall_seconds = 0; // the clock, which seeds the dice
    int players = 2;
    std::vector<int> keys; // the keys after the player-count key
    Input input() const;   // the player-count key, then keys
};

// A new golden game on the ordinary keys, holding only the keys it reads.
GoldenGame new_golden_game(std::int64_t wall_seconds, int players);

// The inputs a fixture text holds, up to its first result ("exited"); throws
// std::runtime_error naming the line on anything else: an unknown word, a
// number with anything after it, players outside 2-4, a key outside 0-255.
GoldenGame parse_golden(const std::string& name, const std::string& text);

// Every DIR/*.txt, by name.
std::vector<GoldenGame> read_golden_games(const std::string& dir);

// The fixture text of a recorded golden game: its inputs, then its results.
std::string golden_text(const GoldenGame& game, const Recording& recording);

// The whole of a file, or "" if there is none.
std::string read_file(const std::string& path);

} // namespace replay
