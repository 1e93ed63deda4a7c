// A game whose keys another gives (an online room's) and that falls behind
// them, at its start or mid-game, catches up in silence, and from the first
// key wait it reaches with no key waiting plays on exactly as the game that
// was never behind: the same sound at the same logical times, the same
// screens, the same standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "platform/backend.h"
#include "replay/golden.h"
#include "replay/replay.h"

namespace {

using pc::headless::SpeakerChange;
using replay::GoldenGame;
using replay::Input;

// A golden game's keys, each one or two codes (0 and a scan code).
std::vector<std::vector<int>> keys_of(const Input& input) {
    std::vector<std::vector<int>> keys;
    for (std::size_t i = 0; i < input.keys.size(); ++i) {
        if (input.keys[i] == 0 && i + 1 < input.keys.size()) {
            keys.push_back({0, input.keys[++i]});
        } else {
            keys.push_back({input.keys[i]});
        }
    }
    return keys;
}

struct Block {
    std::size_t sounds; // speaker changes made before it
    std::string screen;
};

struct Played {
    replay::Game game;
    std::vector<Block> blocks;
};

// The game with keys [from, from + count) typed ahead at block `from`, as a
// room's keys come while the game waits, and the others typed one a block.
Played behind(const Input& input, std::size_t from, std::size_t count, bool catching_up) {
    const auto keys = keys_of(input);
    Input rest = input;
    rest.keys.clear();
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (k < from || k >= from + count)
            rest.keys.insert(rest.keys.end(), keys[k].begin(), keys[k].end());
    Played run;
    std::size_t blocks = 0;
    run.game = replay::run(
        [&] {
            if (catching_up) pc::catch_up_on_typed_ahead();
            quill::main();
        },
        rest,
        [&](const pc::headless::Result& so_far, const pc::Screen& screen, const pc::KeyWaitInfo&) {
            run.blocks.push_back({so_far.speaker.size(), replay::digest(screen)});
            if (blocks++ != from) return;
            for (std::size_t k = from; k < from + count && k < keys.size(); ++k)
                for (const int code : keys[k])
                    pc::push_key(code);
        });
    return run;
}

std::vector<SpeakerChange> without(const std::vector<SpeakerChange>& all, std::size_t from,
                                   std::size_t to) {
    std::vector<SpeakerChange> kept(all.begin(), all.begin() + static_cast<long>(from));
    kept.insert(kept.end(), all.begin() + static_cast<long>(to), all.end());
    return kept;
}

struct Gap {
    const char* where;
    double from;  // where it falls behind, as a share of the game's keys
    double count; // and for how many
};

constexpr Gap kGaps[] = {
    {"joining at the title, the whole game but its last key behind", 0.0, 1.0},
    {"joining at the title, a few keys behind", 0.0, 0.05},
    {"mid-game, a few keys behind", 0.5, 0.03},
    {"near the end, to the win", 0.9, 1.0},
};

class CatchUp : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CatchUp, IsSilentWhileBehindThenPlaysOnAsTheGame) {
    const GoldenGame golden =
        replay::read_golden_games(QUILL_SOURCE_DIR "/tests/game/golden")[GetParam()];
    const Input input = golden.input();
    const Played full = behind(input, 0, 0, false);
    ASSERT_TRUE(full.game.result.exited);
    const std::size_t keys = keys_of(input).size();
    for (const Gap& gap : kGaps) {
        SCOPED_TRACE(gap.where);
        const auto from = static_cast<std::size_t>(gap.from * static_cast<double>(keys));
        const std::size_t count = std::min(
            std::max<std::size_t>(1, static_cast<std::size_t>(gap.count * keys)), keys - from - 1);
        const Played run = behind(input, from, count, true);
        ASSERT_TRUE(run.game.result.exited);
        // It blocks at `from`, then next where the game blocks after the keys.
        ASSERT_EQ(run.blocks.size(), full.blocks.size() - count);
        const std::size_t resumed = from + count;
        EXPECT_EQ(run.game.result.speaker,
                  without(full.game.result.speaker, full.blocks[from].sounds,
                          full.blocks[resumed].sounds));
        for (std::size_t b = from + 1; b < run.blocks.size(); ++b)
            ASSERT_EQ(run.blocks[b].screen, full.blocks[b + count].screen) << "block " << b;
        EXPECT_EQ(run.game.result.out, full.game.result.out);
        EXPECT_EQ(run.game.pl, full.game.pl);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Games, CatchUp,
    ::testing::Range<std::size_t>(
        0, replay::read_golden_games(QUILL_SOURCE_DIR "/tests/game/golden").size()));

} // namespace
