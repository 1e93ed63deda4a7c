// Games that reach each short-cut, each card and each way to win, replayed
// against the rules message by message.
#include <gtest/gtest.h>

#include "tests/game/harness.h"

namespace game_test {
namespace {

class ScenarioTest : public testing::TestWithParam<ScenarioGame> {};

TEST_P(ScenarioTest, GameFollowsTheRules) {
    const ScenarioGame s = GetParam();
    const Game game = play({s.wall_seconds, game_keys(s.players)});
    const Transcript transcript = referee(game.result.out, s.players);
    ASSERT_EQ(transcript.error, "");
    EXPECT_EQ(scenarios(transcript).count(s.scenario), 1u) << "the game no longer reaches it";
    EXPECT_TRUE(transcript.won);
    EXPECT_TRUE(game.result.exited);
    EXPECT_EQ(game.result.status, 0);
    EXPECT_EQ(transcript.tail, kFarewell);
    EXPECT_EQ(game.pl, transcript.pl);

    // After a card nothing but the win can follow in the same turn, and a
    // move wins exactly when it passes 40.
    const auto& ev = transcript.events;
    for (std::size_t i = 0; i + 1 < ev.size(); ++i) {
        const Event& e = ev[i];
        if (e.kind != KeyWait::move && e.kind != KeyWait::card) continue;
        const KeyWait next = ev[i + 1].kind;
        EXPECT_EQ(next == KeyWait::win, e.to > 40) << "message " << i;
        if (e.kind == KeyWait::card) {
            EXPECT_TRUE(next == KeyWait::win || next == KeyWait::roll) << "message " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Games, ScenarioTest, testing::ValuesIn(kScenarioGames),
                         [](const auto& info) { return scenario_test_name(info.param); });

} // namespace
} // namespace game_test
