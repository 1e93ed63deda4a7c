// Whole games against fixtures reviewed once by hand: the exact bytes of
// standard output, the speaker timeline and the positions at the end.
// After a deliberate change, review the games with `golden show` and
// rewrite the fixtures with `golden write tests/game/golden`.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/game/harness.h"

namespace game_test {
namespace {

std::string read_fixture(const std::string& name) {
    std::ifstream file(std::string(QUILL_SOURCE_DIR) + "/tests/game/golden/" + name,
                       std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The first line where two texts part, for a readable failure.
std::string first_difference(const std::string& got, const std::string& want) {
    std::istringstream a(got), b(want);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool more_a = static_cast<bool>(std::getline(a, la));
        const bool more_b = static_cast<bool>(std::getline(b, lb));
        if (!more_a && !more_b) return "none";
        if (la != lb || more_a != more_b)
            return "line " + std::to_string(line) + ": got \"" + la + "\", fixture \"" + lb + "\"";
    }
}

class GoldenGameTest : public testing::TestWithParam<GoldenGame> {};

TEST_P(GoldenGameTest, MatchesItsFixture) {
    const GoldenGame g = GetParam();
    const Game game = play(g.wall_seconds, game_keys(g.players));
    const Replay replay = referee(game.result.out, g.players);
    EXPECT_EQ(replay.error, "");
    EXPECT_TRUE(replay.won);
    EXPECT_EQ(replay.tail, kFarewell);
    EXPECT_EQ(game.result.out_when_closed, game.result.out.size() - kFarewell.size())
        << "graphics must be closed just before the farewell";
    EXPECT_EQ(game.pl, replay.pl);

    const std::string out = read_fixture(g.name() + ".stdout");
    const std::string text = read_fixture(g.name() + ".txt");
    ASSERT_FALSE(out.empty() || text.empty()) << "no fixture for " << g.name();
    EXPECT_TRUE(game.result.out == out)
        << "standard output differs: " << first_difference(game.result.out, out);
    const std::string got = golden_text(g, game);
    EXPECT_TRUE(got == text) << first_difference(got, text);
}

INSTANTIATE_TEST_SUITE_P(Games, GoldenGameTest, testing::ValuesIn(golden_games()),
                         [](const auto& info) { return info.param.name(); });

} // namespace
} // namespace game_test
