// The keys: q, Q and Page Down at the prompts of a turn, the keys the
// player-count question ignores, the waits that take any key, type-ahead.
#include <gtest/gtest.h>

#include "tests/game/harness.h"

namespace game_test {
namespace {

// Three players, a short-cut and cards of both kinds.
constexpr std::int64_t kWall = 1;
constexpr int kPlayers = 3;

std::vector<int> concat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The whole game of kWall with ordinary keys, and where each kind of
// message first appears.
const Transcript& reference() {
    static const Transcript r = referee(play({kWall, game_keys(kPlayers)}).result.out, kPlayers);
    return r;
}

std::size_t first(KeyWait kind) {
    const auto& ev = reference().events;
    for (std::size_t i = 0; i < ev.size(); ++i)
        if (ev[i].kind == kind) return i;
    ADD_FAILURE() << "the reference game has no such message";
    return 0;
}

// The messages 0 to last of the reference game, as written.
std::string transcript_to(std::size_t last) {
    std::string out;
    const auto msgs = messages(play({kWall, game_keys(kPlayers)}).result.out);
    for (std::size_t i = 0; i <= last; ++i)
        out += msgs[i] + "\r";
    return out;
}

struct QuitCase {
    const char* name;
    KeyWait prompt;
    std::vector<int> key;
};

void PrintTo(const QuitCase& q, std::ostream* os) {
    *os << q.name << " key " << q.key.back();
}

class QuitTest : public testing::TestWithParam<QuitCase> {};

// The key answers the first prompt of its kind: the game ends there with
// graphics closed, the farewell and status 0, and the move it would have
// led to is not made.
TEST_P(QuitTest, EndsTheGameAtThePrompt) {
    const QuitCase& q = GetParam();
    const std::size_t at = first(q.prompt);
    const auto keys =
        concat(concat({'0' + kPlayers, ' '}, ordinary_keys(static_cast<int>(at))), q.key);
    const Game game = play({kWall, keys});
    EXPECT_TRUE(game.result.exited);
    EXPECT_EQ(game.result.status, 0);
    EXPECT_EQ(game.result.out, transcript_to(at) + kFarewell);
    EXPECT_EQ(game.result.out_when_closed, game.result.out.size() - kFarewell.size())
        << "graphics must be closed just before the farewell";
    const Transcript r = referee(game.result.out, kPlayers);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(game.pl, r.pl);
    ASSERT_FALSE(game.result.speaker.empty());
    EXPECT_EQ(game.result.speaker.back().divisor, 0u);
}

std::vector<QuitCase> quit_cases() {
    std::vector<QuitCase> cases;
    const std::pair<const char*, KeyWait> prompts[] = {{"Roll", KeyWait::roll},
                                                       {"Move", KeyWait::move},
                                                       {"Shortcut", KeyWait::shortcut},
                                                       {"CardDraw", KeyWait::draw_card},
                                                       {"CardResult", KeyWait::card}};
    for (const auto& [name, kind] : prompts) {
        cases.push_back({name, kind, {'q'}});
        cases.push_back({name, kind, {'Q'}});
        cases.push_back({name, kind, {kPageDown[0], kPageDown[1]}});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Prompts, QuitTest, testing::ValuesIn(quit_cases()), [](const auto& info) {
    const int k = info.param.key.back();
    return std::string(info.param.name) + (info.param.key.size() == 2 ? "_PageDown"
                                           : k == 'q'                 ? "_q"
                                                                      : "_Q");
});

// Keys that change nothing leave the game as it would have been without them.
void expect_same_game(const Game& got, const Game& want) {
    EXPECT_EQ(got.result.out, want.result.out);
    EXPECT_EQ(got.result.speaker, want.result.speaker);
    EXPECT_EQ(got.result.end_ms, want.result.end_ms);
    EXPECT_EQ(got.pl, want.pl);
    EXPECT_TRUE(got.result.exited);
}

// Only 2, 3 and 4 answer; every code counts on its own, the 0 of a
// two-code key and its second code included. 178-180 are 2-4 with the
// top bit set.
TEST(Keys, PlayerCountIgnoresOtherKeys) {
    std::vector<int> ignored = {'1', '5', '0', '9', 'q', 'Q', '\r', 27, 0, 59, 0, 81};
    for (int code = 128; code <= 255; ++code)
        ignored.push_back(code);
    const Game want = play({kWall, game_keys(kPlayers)});
    expect_same_game(play({kWall, concat(ignored, game_keys(kPlayers))}), want);
    // A two-code key whose second code is '3' chooses three players.
    std::vector<int> keys = game_keys(kPlayers);
    keys[0] = '3';
    keys.insert(keys.begin(), 0);
    expect_same_game(play({kWall, keys}), want);
}

// q and Q at the instructions are any key; a two-code key there waits 10 ms
// between its codes, which shifts the whole game by 10 ms.
TEST(Keys, InstructionsTakeAnyKey) {
    const Game want = play({kWall, game_keys(kPlayers)});
    for (int key : {'q', 'Q'}) {
        std::vector<int> keys = game_keys(kPlayers);
        keys[1] = key;
        expect_same_game(play({kWall, keys}), want);
    }
    std::vector<int> keys = game_keys(kPlayers);
    keys[1] = 0;
    keys.insert(keys.begin() + 2, 72);
    const Game shifted = play({kWall, keys});
    EXPECT_EQ(shifted.result.out, want.result.out);
    EXPECT_EQ(shifted.result.end_ms, want.result.end_ms + 10);
    ASSERT_EQ(shifted.result.speaker.size(), want.result.speaker.size());
    for (std::size_t i = 0; i < want.result.speaker.size(); ++i)
        EXPECT_EQ(shifted.result.speaker[i].ms, want.result.speaker[i].ms + 10);
}

// Any key ends the wait after a win, q and Q included; a two-code key
// pauses 10 ms between its codes.
TEST(Keys, WinWaitTakesAnyKey) {
    const std::size_t win = first(KeyWait::win);
    const std::vector<int> before =
        concat({'0' + kPlayers, ' '}, ordinary_keys(static_cast<int>(win)));
    const Game plain = play({kWall, concat(before, {' '})});
    const struct {
        std::vector<int> key;
        int pause;
    } cases[] = {{{'q'}, 0}, {{'Q'}, 0}, {{0, 72}, 10}, {{kPageDown[0], kPageDown[1]}, 10}};
    for (const auto& c : cases) {
        const Game game = play({kWall, concat(before, c.key)});
        EXPECT_TRUE(game.result.exited);
        EXPECT_EQ(game.result.status, 0);
        EXPECT_EQ(game.result.out, plain.result.out);
        EXPECT_EQ(game.result.end_ms, plain.result.end_ms + c.pause) << "key " << c.key.back();
        EXPECT_EQ(game.result.speaker, plain.result.speaker);
    }
    EXPECT_EQ(referee(plain.result.out, kPlayers).tail, kFarewell);
}

// q ends the game at exactly the kinds of key wait where the key waits'
// table says so (game/key_waits.h), the table the page's Quit, a
// controller's Back and the server's Quit follow: q at the first wait of
// each kind of the reference game ends it there, or the game goes on.
TEST(Keys, QEndsTheGameWhereTheTableSays) {
    for (const quill::KeyWaitFacts& kind : quill::kKeyWaits) {
        if (kind.kind == KeyWait::none) continue;
        SCOPED_TRACE(kind.name);
        std::vector<int> keys; // to the first wait of this kind, numbered at
        std::size_t at = 0;
        if (kind.kind == KeyWait::instructions) {
            keys = {'0' + kPlayers};
            at = 1;
        } else if (kind.kind != KeyWait::title) {
            const std::size_t message = first(kind.kind);
            keys = concat({'0' + kPlayers, ' '}, ordinary_keys(static_cast<int>(message)));
            at = message + 2; // the title and the instructions wait first
        }
        const Game game = play({kWall, concat(keys, {'q'})});
        ASSERT_GT(game.result.key_waits.size(), at);
        ASSERT_EQ(game.result.key_waits[at].kind, static_cast<int>(kind.kind));
        const bool ended_there = game.result.exited && game.result.key_waits.size() == at + 1;
        EXPECT_EQ(ended_there, kind.q_ends_game);
    }
}

// Keys typed ahead wait in the buffer and answer the following waits in
// order: the game is the one played key by key, to the win or to a q.
TEST(Keys, TypedAheadAnswerTheWaitsInOrder) {
    const std::size_t card = first(KeyWait::draw_card);
    const std::vector<std::vector<int>> scripts = {
        game_keys(kPlayers, 400),
        concat({'1', '0' + kPlayers, 0, 80}, ordinary_keys(static_cast<int>(card))),
        concat(concat({'0' + kPlayers, 'x'}, ordinary_keys(static_cast<int>(card))),
               {'q', ' ', ' '}),
    };
    for (const auto& keys : scripts) {
        const Game ahead = play({kWall, keys, true});
        const Game typed = play({kWall, keys, false});
        EXPECT_EQ(ahead.result.out, typed.result.out);
        EXPECT_EQ(ahead.result.speaker, typed.result.speaker);
        EXPECT_EQ(ahead.result.end_ms, typed.result.end_ms);
        EXPECT_EQ(ahead.result.exited, typed.result.exited);
        EXPECT_EQ(ahead.pl, typed.pl);
        EXPECT_EQ(referee(ahead.result.out, kPlayers).error, "");
    }
}

} // namespace
} // namespace game_test
