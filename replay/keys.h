// Key scripts for whole games: the ordinary keys that never end a game, and
// the opening keys before them. New golden games and the scenario games are
// played with them; a golden game keeps its own copy of the keys it read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace replay {

constexpr int kPageDown[] = {0, 81};

// Turn keys that never end the game: neither q, Q nor a two-code key whose
// second code is 81 or 113. Alt+Q (0, 16) and cursor up (0, 72) are among them.
inline std::vector<int> ordinary_keys(int count) {
    static const std::vector<std::vector<int>> cycle = {{' '}, {'\r'}, {'a'},   {0, 72}, {'5'},
                                                        {'Z'}, {27},   {0, 16}, {'w'},   {200}};
    std::vector<int> keys;
    for (int i = 0; i < count; ++i) {
        const auto& key = cycle[static_cast<std::size_t>(i) % cycle.size()];
        keys.insert(keys.end(), key.begin(), key.end());
    }
    return keys;
}

// The player-count key, the instructions key, then turn_keys ordinary keys.
inline std::vector<int> game_keys(int players, int turn_keys = 4000) {
    std::vector<int> keys = {'0' + players, ' '};
    const std::vector<int> turns = ordinary_keys(turn_keys);
    keys.insert(keys.end(), turns.begin(), turns.end());
    return keys;
}

// A game of 300 keys for the fast-forward figures: the longest four-player
// game of all 65,536 seeds the dice can take (136 key waits to its win,
// found once by playing every seed and kept), each turn's key a two-code
// key (cursor up: 0, 72) and 32 stray keys at the title before the 4, which
// make 300 codes by its last key wait.
constexpr std::int64_t kLongestGameSeed = 5270;
inline std::vector<int> longest_game_keys() {
    std::vector<int> keys(32, 'x');
    keys.insert(keys.end(), {'4', ' '});
    for (int k = 0; k < 200; ++k)
        keys.insert(keys.end(), {0, 72});
    return keys;
}

} // namespace replay
