// A game interrupted anywhere and resumed from its journal goes on exactly
// as the game that was never interrupted: the same standard output after
// the resume point, the same screen at every later key wait, the same
// journal at its end. And a journal cut short or from another build never
// gives another game.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/record/record.h"
#include "replay/golden.h"
#include "replay/replay.h"
#include "replay/timeline.h"

namespace replay {
namespace {

using pc::parse_record;
using pc::ParsedRecord;
using pc::Record;
using pc::record_fault;
using pc::Refusal;
using quill::KeyWait;
using ::testing::HasSubstr;

// What a run showed each time it blocked for a key.
struct Block {
    KeyWaitInfo wait;
    std::string journal;    // the journal as kept then
    std::size_t out_so_far; // bytes of standard output written before it
    std::string screen;     // digest of the screen
};

struct Played {
    Game game;
    std::vector<Block> blocks;
};

Played play_keeping_journal(Input input) {
    input.journal = true;
    Played run;
    run.game =
        play(input, [&](const Result& so_far, const pc::Screen& screen, const KeyWaitInfo& w) {
            run.blocks.push_back({w, so_far.journal, so_far.out.size(), digest(screen)});
        });
    return run;
}

Record parsed(const std::string& text) {
    const ParsedRecord p = parse_record(text);
    if (!p.record) throw std::runtime_error(p.message);
    return *p.record;
}

// The first block at a wait of this kind with a journal kept (a game that
// has read no key keeps none).
std::optional<std::size_t> block_of(const Played& run, KeyWait kind) {
    for (std::size_t i = 0; i < run.blocks.size(); ++i)
        if (run.blocks[i].wait.kind == static_cast<int>(kind) && !run.blocks[i].journal.empty())
            return i;
    return std::nullopt;
}

struct Interruption {
    const char* where;
    KeyWait kind;
};

constexpr Interruption kInterruptions[] = {
    {"at the title", KeyWait::title},      {"at the instructions", KeyWait::instructions},
    {"mid-turn", KeyWait::move},           {"during a card", KeyWait::card},
    {"at a short-cut", KeyWait::shortcut}, {"at the win's last key wait", KeyWait::win},
};

// The golden games, and one that reads a stray key at the title first.
std::vector<Input> games() {
    std::vector<Input> inputs;
    for (const GoldenGame& g : read_golden_games(QUILL_SOURCE_DIR "/tests/game/golden"))
        inputs.push_back(g.input());
    Input stray = inputs.front();
    stray.keys.insert(stray.keys.begin(), 'x');
    inputs.push_back(stray);
    return inputs;
}

class Resume : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Resume, GoesOnAsTheUninterruptedGame) {
    const Input input = games()[GetParam()];
    const Played full = play_keeping_journal(input);
    ASSERT_TRUE(full.game.result.exited);
    ASSERT_TRUE(full.game.result.journal_finished);
    int resumed = 0;
    for (const Interruption& at : kInterruptions) {
        const std::optional<std::size_t> found = block_of(full, at.kind);
        if (!found) continue;
        for (const std::size_t b : {*found, *found + 1}) {
            if (b >= full.blocks.size() || full.blocks[b].journal.empty()) continue;
            SCOPED_TRACE(std::string(at.where) + ", block " + std::to_string(b));
            const Record record = parsed(full.blocks[b].journal);
            Input rest;
            // Once the dice are seeded the record's seed counts, not the clock.
            rest.wall_seconds = input.wall_seconds + (record.seed ? 999 : 0);
            rest.keys.assign(input.keys.begin() + static_cast<long>(record.code_count()),
                             input.keys.end());
            rest.fast_forward = record;
            const Played again = play_keeping_journal(rest);
            ASSERT_EQ(again.game.result.refused, "");
            EXPECT_EQ(again.game.result.out,
                      full.game.result.out.substr(full.blocks[b].out_so_far));
            ASSERT_EQ(again.blocks.size(), full.blocks.size() - b);
            for (std::size_t j = 0; j < again.blocks.size(); ++j)
                ASSERT_EQ(again.blocks[j].screen, full.blocks[b + j].screen) << "block " << b + j;
            EXPECT_EQ(again.game.result.journal, full.game.result.journal);
            EXPECT_TRUE(again.game.result.journal_finished);
            EXPECT_EQ(again.game.pl, full.game.pl);
            ++resumed;
        }
    }
    EXPECT_GE(resumed, 8); // title, instructions, a move, the win, each twice
}

INSTANTIATE_TEST_SUITE_P(Games, Resume, ::testing::Range<std::size_t>(0, games().size()));

// Keys typed ahead are kept as the game reads them, before anything they
// lead to is shown: a game killed at any moment, however far it had run on
// its typed-ahead keys, resumes from the journal then on disk and writes the
// rest of the game's standard output, joined exactly to what it had written.
class KilledTypedAhead : public ::testing::TestWithParam<std::size_t> {};

TEST_P(KilledTypedAhead, ResumesWithoutWritingAnythingAgain) {
    Input input = games()[GetParam()];
    input.typed_ahead = true;
    input.journal = true;
    // Each journal kept, and how much had been written when the next was.
    std::vector<std::pair<std::string, std::size_t>> kept;
    input.on_output = [&](const Result& so_far) {
        if (!so_far.journal.empty() && (kept.empty() || kept.back().first != so_far.journal))
            kept.push_back({so_far.journal, so_far.out.size()});
    };
    const Game full = play(input);
    ASSERT_TRUE(full.result.journal_finished);
    const std::string& whole = full.result.out;
    EXPECT_GE(kept.size(), full.result.key_waits.size() - 2); // all but the title's and the last
    for (std::size_t k = 0; k < kept.size(); ++k) {
        SCOPED_TRACE("journal " + std::to_string(k) + " of " + std::to_string(kept.size()));
        const Record record = parsed(kept[k].first);
        // Killed at the last moment this journal was the one on disk.
        const std::size_t written = k + 1 < kept.size() ? kept[k + 1].second : whole.size();
        Input rest;
        rest.wall_seconds = input.wall_seconds + (record.seed ? 999 : 0);
        rest.keys.assign(input.keys.begin() + static_cast<long>(record.code_count()),
                         input.keys.end());
        rest.typed_ahead = true;
        rest.journal = k + 1 == kept.size();
        rest.fast_forward = record;
        const Game again = play(rest);
        if (rest.journal) {
            // Kept before the farewell, with the key that ended the game:
            // resumed, it finishes as the game did, and nothing is resumed.
            EXPECT_THAT(again.result.refused, HasSubstr("had already ended"));
            EXPECT_EQ(again.result.journal, full.result.journal);
            EXPECT_TRUE(again.result.journal_finished);
            EXPECT_EQ(again.result.out, "");
            continue;
        }
        ASSERT_EQ(again.result.refused, "");
        ASSERT_TRUE(whole.ends_with(again.result.out));
        EXPECT_EQ(written + again.result.out.size(), whole.size())
            << "written before the kill: " << written
            << " bytes; written again: " << written + again.result.out.size() - whole.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Games, KilledTypedAhead, ::testing::Range<std::size_t>(0, games().size()));

// A game resumed and ended at once keeps the screen it was resumed on: with
// q, its finished record watches to its end; ended from outside just after a
// key, its journal resumes again.
TEST(Resume, EndedAtOnceKeepsTheScreenItWasResumedOn) {
    const Played full = play_keeping_journal(games().front());
    int checked = 0;
    for (std::size_t b = 0; b < full.blocks.size(); ++b) {
        if (full.blocks[b].wait.kind != static_cast<int>(KeyWait::roll)) continue;
        SCOPED_TRACE("block " + std::to_string(b));
        const Record record = parsed(full.blocks[b].journal);
        Input quit;
        quit.keys = {'q'};
        quit.journal = true;
        quit.fast_forward = record;
        const Game quitted = play(quit);
        ASSERT_TRUE(quitted.result.journal_finished);
        const Record finished = parsed(quitted.result.journal);
        EXPECT_EQ(pc::hex(finished.screen), full.blocks[b].screen);
        Input watch;
        watch.watch = finished;
        const Game watched = play(watch);
        EXPECT_EQ(watched.result.refused, "");
        EXPECT_TRUE(watched.result.exited);

        Input closed; // the window closed as the key's answer begins to show
        closed.keys = {' '};
        closed.journal = true;
        closed.fast_forward = record;
        closed.on_output = [](const Result&) { pc::request_quit(); };
        const Game ended = play(closed);
        ASSERT_TRUE(ended.result.exited);
        Input again;
        again.keys = {' '};
        again.fast_forward = parsed(ended.result.journal);
        EXPECT_EQ(play(again).result.refused, "");
        ++checked;
    }
    EXPECT_GE(checked, 10);
}

// The game's end is the record's: a record that goes on after the key that
// ended the game is refused, watched or resumed; one that ends there, given
// to resume, is finished as it was, and nothing is resumed.
TEST(FastForward, ARecordGoingOnPastTheGamesEndIsRefused) {
    const Played full = play_keeping_journal(games().front());
    const Record finished = parsed(full.game.result.journal);
    Record waits_after = finished;
    waits_after.waits.push_back({KeyWait::roll, 1, {' '}});
    Record q_at_roll = parsed(full.blocks[12].journal);
    q_at_roll.waits[2].codes = {'q'};
    for (const auto& [what, record] : {std::pair{"a wait after the last key", waits_after},
                                       std::pair{"q at the first roll", q_at_roll}}) {
        SCOPED_TRACE(what);
        ASSERT_EQ(record_fault(record), "");
        Input watched;
        watched.watch = record;
        EXPECT_THAT(play(watched).result.refused,
                    HasSubstr("the game ends, and the record goes on after it"));
        Input resumed;
        resumed.keys = {' '};
        resumed.journal = true;
        resumed.fast_forward = record;
        const Game g = play(resumed);
        EXPECT_THAT(g.result.refused, HasSubstr("the game ends, and the record goes on"));
        EXPECT_FALSE(g.result.journal_finished);
    }
    Input resumed;
    resumed.journal = true;
    resumed.fast_forward = finished;
    const Game g = play(resumed);
    EXPECT_THAT(g.result.refused, HasSubstr("This game had already ended"));
    EXPECT_TRUE(g.result.journal_finished);
    EXPECT_EQ(g.result.journal, full.game.result.journal);
    EXPECT_EQ(g.result.out, "");
}

// A journal cut at any byte is refused as cut short; never another game.
TEST(Journal, ACutAtAnyByteIsRefused) {
    const Played full = play_keeping_journal(games().front());
    for (const std::string& journal :
         {full.blocks[full.blocks.size() / 2].journal, full.game.result.journal}) {
        for (std::size_t n = 0; n < journal.size(); ++n) {
            const ParsedRecord p = parse_record(std::string_view(journal).substr(0, n));
            ASSERT_FALSE(p.record) << n;
            ASSERT_EQ(p.refusal, Refusal::truncated) << n;
        }
    }
}

// A record this build would play differently is refused with where it
// parts, before anything is shown, sounded or written.
TEST(FastForward, ARecordThisBuildPlaysDifferentlyIsRefused) {
    const Played full = play_keeping_journal(games().front());
    const Record good = parsed(full.blocks[20].journal);
    struct Case {
        const char* what;
        Record record;
        const char* why;
    };
    std::vector<Case> cases;
    Record screen = good;
    screen.screen[0] ^= 1;
    cases.push_back({"another screen", screen, "the screen differs from the record's"});
    Record kind = good;
    kind.waits[5].kind = kind.waits[5].kind == KeyWait::roll ? KeyWait::move : KeyWait::roll;
    cases.push_back({"another kind", kind, "at key wait 5 the game asks for"});
    Record seed = good;
    *seed.seed += 1;
    cases.push_back({"another seed", seed, "does not play on this version"});
    for (const Case& c : cases) {
        Input in;
        in.keys = {' '};
        in.fast_forward = c.record;
        const Game g = play(in);
        EXPECT_THAT(g.result.refused, HasSubstr(c.why)) << c.what;
        EXPECT_EQ(g.result.out, "") << c.what;
        EXPECT_TRUE(g.result.speaker.empty()) << c.what;
    }
}

// Watched again, a finished game writes what it wrote and sounds what it
// sounded, each wait shown for a pause first.
TEST(Watch, PlaysTheRecordWithItsSound) {
    const Input input = games().front();
    const Played full = play_keeping_journal(input);
    Input in;
    in.watch = parsed(full.game.result.journal);
    const Game watched = play(in);
    EXPECT_TRUE(watched.result.exited);
    EXPECT_EQ(watched.result.out, full.game.result.out);
    const auto tones = [](const Result& r) {
        std::vector<std::pair<std::uint32_t, std::int64_t>> t;
        for (const Segment& s : timeline(r))
            if (s.divisor != 0) t.push_back({s.divisor, s.length});
        return t;
    };
    EXPECT_EQ(tones(watched.result), tones(full.game.result));
    EXPECT_GT(watched.result.end_ms, full.game.result.end_ms + 700 * 10);
}

} // namespace
} // namespace replay
