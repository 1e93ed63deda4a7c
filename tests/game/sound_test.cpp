// The tone sequences: their data, where in a turn each one sounds, and what
// the speaker does at their odd steps.
#include <gtest/gtest.h>

#include "game/tunes.h"
#include "tests/game/harness.h"

namespace game_test {
namespace {

using quill::Tune;

// The tone sequences' outline: tones, rests and total length.
TEST(Tunes, HaveTheirStepsAndLengths) {
    const struct {
        const char* name;
        Tune tune;
        int tones, rests, ms;
    } cases[] = {{"turn_chime", quill::turn_chime, 3, 0, 240},
                 {"shortcut_chime", quill::shortcut_chime, 4, 3, 320},
                 {"setback_slide", quill::setback_slide, 20, 0, 640},
                 {"advance_warble", quill::advance_warble, 50, 0, 900},
                 {"win_fanfare", quill::win_fanfare, 50, 0, 900}};
    for (const auto& c : cases) {
        int tones = 0, rests = 0, ms = 0;
        for (const quill::Step& s : c.tune) {
            (s.hz == quill::kRest ? rests : tones) += 1;
            ms += s.ms;
        }
        EXPECT_EQ(tones, c.tones) << c.name;
        EXPECT_EQ(rests, c.rests) << c.name;
        EXPECT_EQ(ms, c.ms) << c.name;
    }
    for (std::size_t i = 0; i < quill::setback_slide.size(); ++i)
        EXPECT_EQ(quill::setback_slide[i].hz, 512 - 16 * static_cast<int>(i));
}

// The speaker changes a tune makes when it starts at ms: each tone retunes
// at once (18 Hz or less changes nothing), each rest silences, and the end
// leaves the speaker off.
std::vector<SpeakerChange> expected(Tune tune, std::int64_t& ms) {
    std::vector<SpeakerChange> out;
    std::uint32_t now = 0;
    auto set = [&](std::uint32_t d) {
        if (d != now) out.push_back({ms, d});
        now = d;
    };
    for (const quill::Step& s : tune) {
        if (s.hz == quill::kRest)
            set(0);
        else if (s.hz > 18)
            set(divisor_of(s.hz));
        ms += s.ms;
    }
    set(0);
    return out;
}

// What sounds between the key wait before a message and the one after it.
Tune tune_before_wait(const Event& e) {
    switch (e.kind) {
    case KeyWait::roll:
        return quill::turn_chime;
    case KeyWait::shortcut:
        return quill::shortcut_chime;
    case KeyWait::card:
        return kCardTexts[e.value].move > 0 ? quill::advance_warble : quill::setback_slide;
    case KeyWait::win:
        return quill::win_fanfare;
    default:
        return {};
    }
}

// At every key wait of a game, the speaker is off and has played exactly the
// one tune the message calls for since the wait before: turn_chime before
// each roll prompt, the short-cut's, the card's and the win's after their
// messages, nothing else.
void check_speaker_at_every_wait(const Input& input, int players) {
    const Transcript r = referee(play(input).result.out, players);
    ASSERT_EQ(r.error, "");
    std::size_t heard = 0; // changes accounted for
    std::int64_t last_wait = 0;
    int waits = 0;
    play(input, [&](const Result& so_far, const pc::Screen&, const KeyWaitInfo&) {
        const auto count = std::count(so_far.out.begin(), so_far.out.end(), '\r');
        const std::vector<SpeakerChange> all = changes(so_far.speaker);
        if (count > 0) {
            const Event& e = r.events[static_cast<std::size_t>(count) - 1];
            std::int64_t ms = last_wait;
            const std::vector<SpeakerChange> want = expected(tune_before_wait(e), ms);
            const std::vector<SpeakerChange> got(all.begin() + static_cast<long>(heard), all.end());
            EXPECT_EQ(got, want) << "before the wait after message " << count - 1;
            EXPECT_EQ(so_far.end_ms, ms) << "message " << count - 1;
            ++waits;
        }
        EXPECT_TRUE(all.empty() || all.back().divisor == 0);
        heard = all.size();
        last_wait = so_far.end_ms;
    });
    EXPECT_EQ(waits, static_cast<int>(r.events.size()));
}

TEST(Sound, EachTuneInItsPlaceInWholeGames) {
    for (const GoldenGame& g : golden_games())
        check_speaker_at_every_wait(g.input(), g.players);
}

// The segments of a game's timeline with a divisor (and a length, if given).
std::vector<std::size_t> starts(const std::vector<Segment>& t, std::uint32_t divisor,
                                std::int64_t length = -1) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i].divisor == divisor && (length < 0 || t[i].length == length)) at.push_back(i);
    return at;
}

int count_events(const Transcript& r, KeyWait kind, int sign = 0) {
    int k = 0;
    for (const Event& e : r.events)
        k += e.kind == kind && (sign == 0 || (kCardTexts[e.value].move > 0) == (sign > 0));
    return k;
}

class SoundInGame : public testing::Test {
  protected:
    // A golden game with every kind of tune.
    void SetUp() override {
        for (const GoldenGame& g : golden_games())
            if (g.name == "w0_p4") game_ = play(g.input());
        transcript_ = referee(game_.result.out, 4);
        timeline_ = timeline(game_.result);
        ASSERT_GT(count_events(transcript_, KeyWait::card, +1), 0);
        ASSERT_GT(count_events(transcript_, KeyWait::shortcut), 0);
    }
    Game game_;
    Transcript transcript_;
    std::vector<Segment> timeline_;
};

// 7 Hz is too low to play: the 338 Hz before it sounds on for 36 ms, and
// 705 Hz follows at once.
TEST_F(SoundInGame, SevenHertzStepKeeps338Sounding) {
    const auto at = starts(timeline_, divisor_of(338));
    EXPECT_EQ(static_cast<int>(at.size()), count_events(transcript_, KeyWait::card, +1));
    for (std::size_t i : at) {
        EXPECT_EQ(timeline_[i].length, 36);
        EXPECT_EQ(timeline_[i + 1].divisor, divisor_of(705));
    }
}

// 66 Hz is above the limit and sounds its 18 ms in every fanfare.
TEST_F(SoundInGame, SixtySixHertzStepSounds) {
    const auto at = starts(timeline_, divisor_of(66));
    ASSERT_EQ(at.size(), 1u);
    EXPECT_EQ(timeline_[at[0]].length, 18);
    EXPECT_EQ(timeline_[at[0] - 1].divisor, divisor_of(2675));
}

// The short-cut chime's rests are silence between its tones.
TEST_F(SoundInGame, ShortcutChimeRestsAreSilent) {
    const std::vector<std::pair<unsigned, std::int64_t>> chime = {
        {3600, 40}, {0, 30}, {3600, 40}, {0, 80}, {2900, 40}, {0, 30}, {2900, 60}};
    // The fanfare's 3602 Hz has the same divisor, for 18 ms.
    const auto at = starts(timeline_, divisor_of(3600), 40);
    EXPECT_EQ(static_cast<int>(at.size()), 2 * count_events(transcript_, KeyWait::shortcut));
    for (std::size_t k = 0; k < at.size(); k += 2) {
        for (std::size_t s = 0; s < chime.size(); ++s) {
            const Segment& seg = timeline_[at[k] + s];
            EXPECT_EQ(seg.divisor, chime[s].first ? divisor_of(chime[s].first) : 0u);
            EXPECT_EQ(seg.length, chime[s].second);
        }
        EXPECT_EQ(timeline_[at[k] + chime.size()].divisor, 0u);
    }
}

} // namespace
} // namespace game_test
