// Whole games against fixtures reviewed once by hand. Each fixture holds the
// game's inputs, which the test replays, and what the game did: the exact
// bytes of standard output, the speaker timeline, the positions at the end
// and the screen at every key wait. After a deliberate change, review the
// games with `golden show` and `golden screen`, and rewrite the fixtures
// with `golden write tests/game/golden`.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/game/harness.h"

namespace game_test {
namespace {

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
    const GoldenGame& g = GetParam();
    const Recording rec = record(g.input());
    const Game& game = rec.game;
    const Transcript transcript = referee(game.result.out, g.players);
    EXPECT_EQ(transcript.error, "");
    EXPECT_TRUE(transcript.won);
    EXPECT_EQ(transcript.tail, kFarewell);
    EXPECT_EQ(game.result.out_when_closed, game.result.out.size() - kFarewell.size())
        << "graphics must be closed just before the farewell";
    EXPECT_EQ(game.pl, transcript.pl);

    const std::string out = read_file(kGoldenDir + "/" + g.name + ".stdout");
    const std::string text = read_file(kGoldenDir + "/" + g.name + ".txt");
    ASSERT_FALSE(out.empty()) << "no standard output kept for " << g.name;
    EXPECT_TRUE(game.result.out == out)
        << "standard output differs: " << first_difference(game.result.out, out);
    const std::string got = golden_text(g, rec);
    EXPECT_TRUE(got == text) << first_difference(got, text)
                             << " (a key wait's screen: golden screen FIXTURE WAIT PNG)";
}

INSTANTIATE_TEST_SUITE_P(Games, GoldenGameTest, testing::ValuesIn(golden_games()),
                         [](const auto& info) { return info.param.name; });

// A fixture's inputs are read exactly: what the file says is what is played,
// and a line that says anything else stops the test instead of quietly
// replaying another game.
TEST(GoldenFixture, InputsAreReadUpToTheResults) {
    const GoldenGame g = parse_golden("g", "# a comment\nwall_seconds -7\nplayers 3\n"
                                           "keys 32 0:72 13\nkeys 200\nexited yes\nkeys 1\n");
    EXPECT_EQ(g.wall_seconds, -7);
    EXPECT_EQ(g.players, 3);
    EXPECT_EQ(g.keys, (std::vector<int>{32, 0, 72, 13, 200}));
}

TEST(GoldenFixture, AnyOtherLineIsAnError) {
    for (const char* line : {"player 3", "players 9", "players 1", "players 3 4", "players",
                             "wall_seconds 5x", "keys 32x", "keys 256", "keys 0:", "speed 2"}) {
        EXPECT_THROW(parse_golden("g", std::string(line) + "\nexited yes\n"), std::runtime_error)
            << line;
    }
}

} // namespace
} // namespace game_test
