// The key waits the game names: one for each screen and message that waits,
// of the kind its message says, for the player whose turn it is, numbered
// from the title on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "game/key_waits.h"
#include "platform/testing.h"
#include "tests/game/harness.h"

namespace pc {
inline void PrintTo(const KeyWaitInfo& w, std::ostream* os) {
    *os << "{kind " << w.kind << ", player " << w.player << ", number " << w.number << "}";
}
} // namespace pc

namespace game_test {
namespace {

using quill::KeyWait;

KeyWaitInfo wait(KeyWait kind, int player, std::int64_t number) {
    return {static_cast<int>(kind), player, number};
}

class KeyWaitTest : public testing::TestWithParam<ScenarioGame> {};

// Every short-cut, card and way to win: the waits the game names are the
// ones its messages announce, and each block happens in the last one named.
TEST_P(KeyWaitTest, EachMessageIsAKeyWaitOfItsKind) {
    const ScenarioGame s = GetParam();
    std::vector<KeyWaitInfo> blocked;
    std::vector<std::string> status;
    const Game game = play({s.wall_seconds, game_keys(s.players)},
                           [&](const Result& so_far, const pc::Screen&, const KeyWaitInfo& w) {
                               ASSERT_FALSE(so_far.key_waits.empty());
                               EXPECT_EQ(w, so_far.key_waits.back());
                               blocked.push_back(w);
                           });
    const Transcript r = referee(game.result.out, s.players);
    ASSERT_EQ(r.error, "");
    const std::vector<KeyWaitInfo>& named = game.result.key_waits;
    ASSERT_EQ(named.size(), r.events.size() + 2);
    EXPECT_EQ(named[0], wait(KeyWait::title, 0, 0));
    EXPECT_EQ(named[1], wait(KeyWait::instructions, 0, 1));
    const std::vector<std::string> msgs = messages(game.result.out);
    for (std::size_t i = 0; i < r.events.size(); ++i) {
        const Event& e = r.events[i];
        EXPECT_EQ(named[i + 2], wait(e.kind, e.player, static_cast<int>(i + 2))) << "message " << i;
        // The message is one of the texts the key waits' table gives its kind.
        const int number = e.kind == KeyWait::move ? e.value : e.player;
        const auto texts = quill::facts(e.kind).messages;
        EXPECT_TRUE(std::any_of(
            texts.begin(), texts.end(),
            [&](const quill::Message& m) { return quill::message_text(m, number) == msgs[i]; }))
            << "message " << i << ": " << msgs[i];
    }
    // One key answers each wait here, so each wait blocks once.
    EXPECT_EQ(blocked, named);
}

INSTANTIATE_TEST_SUITE_P(Games, KeyWaitTest, testing::ValuesIn(kScenarioGames),
                         [](const auto& info) { return scenario_test_name(info.param); });

// The title's question reads keys until 2, 3 or 4: every key it reads
// belongs to wait 0; then the instructions (where q is an ordinary key) are
// wait 1, the first roll 2 and its move 3.
TEST(KeyWaits, TheTitleIsOneWaitWhateverItReads) {
    std::vector<KeyWaitInfo> blocked;
    std::vector<std::string> status;
    play({1, {'1', 0, 72, '9', '3', 'q', ' '}},
         [&](const Result&, const pc::Screen&, const KeyWaitInfo& w) {
             blocked.push_back(w);
             status.push_back(pc::testing::status_line_text());
         });
    const std::vector<KeyWaitInfo> want = {
        wait(KeyWait::title, 0, 0), wait(KeyWait::title, 0, 0),        wait(KeyWait::title, 0, 0),
        wait(KeyWait::title, 0, 0), wait(KeyWait::instructions, 0, 1), wait(KeyWait::roll, 1, 2),
        wait(KeyWait::move, 1, 3),
    };
    EXPECT_EQ(blocked, want);
    ASSERT_EQ(status.size(), want.size());
    EXPECT_EQ(status[5], "Player 1 press any key to roll die.");
}

// Keys typed ahead answer the same waits as keys typed one at a time.
TEST(KeyWaits, TypedAheadKeysAnswerTheSameWaits) {
    const Input one_by_one = {3, game_keys(3)};
    Input typed_ahead = one_by_one;
    typed_ahead.typed_ahead = true;
    const Game a = play(one_by_one);
    const Game b = play(typed_ahead);
    ASSERT_TRUE(a.result.exited);
    EXPECT_EQ(a.result.key_waits, b.result.key_waits);
}

// The names the page, the records and the server use, fixed here.
TEST(KeyWaits, NamesOfTheKinds) {
    const std::vector<std::pair<KeyWait, std::string_view>> names = {
        {KeyWait::none, "none"},
        {KeyWait::title, "title"},
        {KeyWait::instructions, "instructions"},
        {KeyWait::roll, "roll"},
        {KeyWait::move, "move"},
        {KeyWait::draw_card, "draw_card"},
        {KeyWait::card, "card"},
        {KeyWait::shortcut, "shortcut"},
        {KeyWait::win, "win"},
    };
    for (const auto& [kind, name] : names) {
        EXPECT_EQ(quill::kind_name(kind), name);
        EXPECT_EQ(quill::kind_named(name), kind) << name;
    }
    EXPECT_EQ(quill::kind_named("Roll"), KeyWait::none);
    EXPECT_EQ(quill::kind_named(""), KeyWait::none);
}

} // namespace
} // namespace game_test
