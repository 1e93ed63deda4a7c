// The logical clock and the speaker: delays land at exact times, and every
// speaker change reaches the backend stamped with its time and divisor.
#include <gtest/gtest.h>

#include <vector>

#include "platform/backend.h"
#include "platform/backends/headless/headless.h"
#include "platform/pc.h"
#include "platform/testing.h"

namespace {

using pc::headless::Script;
using pc::headless::SpeakerChange;
using Timeline = std::vector<SpeakerChange>;

TEST(Clock, DelaysAddUpToExactLogicalTimes) {
    std::vector<std::int64_t> seen;
    pc::headless::Result r = pc::headless::run(
        [&] {
            pc::sound(440);
            pc::delay(10);
            pc::sound(880);
            pc::delay(25);
            pc::nosound();
            pc::delay(80);
            pc::delay(0);
            seen.push_back(pc::logical_ms());
            pc::sound(1000);
            pc::delay(1);
            pc::exit(0);
        },
        Script{});
    EXPECT_EQ(seen, std::vector<std::int64_t>{115});
    // Divisors 1193181 div f: 440 -> 2711, 880 -> 1355, 1000 -> 1193; exit
    // silences the tone still sounding.
    EXPECT_EQ(r.speaker, (Timeline{{0, 2711}, {10, 1355}, {35, 0}, {115, 1193}, {116, 0}}));
    EXPECT_EQ(r.end_ms, 116);
}

// A key wait on the headless backend takes no time: the clock stays where
// the delays left it.
TEST(Clock, KeyWaitsDoNotMoveTheVirtualClock) {
    Script script;
    script.keys = {'a', 'b'};
    pc::headless::Result r = pc::headless::run(
        [] {
            pc::delay(30);
            pc::getch();
            pc::getch();
            pc::sound(500);
        },
        script);
    EXPECT_EQ(r.speaker, (Timeline{{30, 2386}}));
}

// Divisors worked out by hand as 1193181 div f; f <= 18 changes nothing.
TEST(Speaker, DivisorRule) {
    struct Case {
        unsigned hz;
        Timeline want;
    };
    const Case cases[] = {
        {7, {}},
        {18, {}},
        {19, {{0, 62799}}},
        {66, {{0, 18078}}},
        {338, {{0, 3530}}},
        {1000, {{0, 1193}}},
        {4000, {{0, 298}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        pc::headless::Result r = pc::headless::run([&] { pc::sound(c.hz); }, Script{});
        EXPECT_EQ(r.speaker, c.want);
    }
}

TEST(Speaker, TooLowFrequencyLeavesToneOrSilence) {
    std::uint32_t after_tone = 0, after_silence = 1;
    pc::headless::Result tone = pc::headless::run(
        [&] {
            pc::sound(338);
            pc::delay(5);
            pc::sound(7);
            after_tone = pc::testing::speaker_divisor();
        },
        Script{});
    EXPECT_EQ(tone.speaker, (Timeline{{0, 3530}}));
    EXPECT_EQ(after_tone, 3530u);

    pc::headless::Result silence = pc::headless::run(
        [&] {
            pc::sound(338);
            pc::nosound();
            pc::delay(5);
            pc::sound(7);
            after_silence = pc::testing::speaker_divisor();
        },
        Script{});
    EXPECT_EQ(silence.speaker, (Timeline{{0, 3530}, {0, 0}}));
    EXPECT_EQ(after_silence, 0u);
}

} // namespace
