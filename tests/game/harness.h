// What the game tests share: the replay library's runs, referee and
// timeline, the scenario games and the golden games' fixtures.
#pragma once

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "replay/golden.h"
#include "replay/keys.h"
#include "replay/referee.h"
#include "replay/replay.h"
#include "replay/timeline.h"

namespace game_test {

using namespace replay;

// ---- scenario games ----------------------------------------------------------------------

// A game that reaches a scenario, found once with `golden find` and kept.
struct ScenarioGame {
    const char* scenario;
    std::int64_t wall_seconds;
    int players;
};

inline constexpr ScenarioGame kScenarioGames[] = {
    {"shortcut 7->15", 1, 2},
    {"shortcut 20->26", 1, 3},
    {"shortcut 34->39", 3, 3},
    {"card 0", 1, 3},
    {"card 1", 1, 4},
    {"card 2", 1, 2},
    {"card 3", 1, 4},
    {"card 4", 1, 4},
    {"card 5", 1, 3},
    {"card 6", 1, 4},
    {"card 3->7", 4, 4}, // no short-cut after a card
    {"card 16->20", 1, 3},
    {"card 22->20", 3, 4},
    {"card 12->16", 2, 3}, // no second card
    {"card 22->25", 20, 3},
    {"card 25->28", 1, 4},
    {"card 38->41", 18, 3}, // wins
    {"card 38->40", 4, 2},  // does not win
    {"card 38->42", 14, 4}, // wins from past the Finish
    {"card 38->36", 9, 4},
    {"card 38->37", 3, 3},
    {"on 40", 1, 4},
    {"from 40", 1, 4},
    {"card 3->1", 4, 3},
    {"card 3->2", 1, 2},
    {"a dot over the piece", 1, 3},
    {"leaving a shared cell", 1, 3},
    {"player 2 onto a wiped dot", 16, 2},
};

// The scenario as a test name: letters and digits, the rest as '_'.
inline std::string scenario_test_name(const ScenarioGame& g) {
    std::string name;
    for (const char* c = g.scenario; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

inline void PrintTo(const ScenarioGame& g, std::ostream* os) {
    *os << g.scenario << " (wall " << g.wall_seconds << ", " << g.players << " players)";
}

// ---- golden games -----------------------------------------------------------------------

inline const std::string kGoldenDir = std::string(QUILL_SOURCE_DIR) + "/tests/game/golden";

// The golden games as their fixture files say.
inline const std::vector<GoldenGame>& golden_games() {
    static const std::vector<GoldenGame> games = read_golden_games(kGoldenDir);
    return games;
}

} // namespace game_test

namespace replay {
inline void PrintTo(const GoldenGame& g, std::ostream* os) {
    *os << g.name;
}
} // namespace replay
