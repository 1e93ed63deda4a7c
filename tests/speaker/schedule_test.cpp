// Where the speaker's changes land in the stream: the pin of a sequence,
// what makes a sequence new, and when the output may rest.
#include "platform/speaker/schedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/speaker/timer.h"

namespace {

using pc::speaker::kFreshStartMs;
using pc::speaker::kLatencyMs;
using pc::speaker::kNever;
using pc::speaker::kRestAfterMs;
using pc::speaker::kSamplesPerMs;
using pc::speaker::Schedule;

constexpr std::int64_t ms(std::int64_t m) {
    return m * kSamplesPerMs;
}

struct Change {
    std::int64_t logical_ms;
    std::uint32_t divisor;
    std::int64_t position; // where the stream is when the change is made
    std::int64_t want;     // the sample it must land on
};

struct Case {
    const char* what;
    std::vector<Change> changes;
};

const Case kCases[] = {
    {"the first change is pinned one latency ahead of the stream",
     {{5000, 1193, ms(7), ms(7 + kLatencyMs)}}},
    {"a sequence keeps its pin, rests included, however late each change comes",
     {{1000, 331, 0, ms(kLatencyMs)},
      {1040, 0, ms(45), ms(kLatencyMs + 40)},
      {1070, 331, ms(90), ms(kLatencyMs + 70)},
      {1110, 0, ms(111), ms(kLatencyMs + 110)}}},
    {"a silence just short of a fresh start keeps the pin",
     {{0, 1193, 0, ms(kLatencyMs)},
      {80, 0, ms(80), ms(kLatencyMs + 80)},
      {80 + kFreshStartMs - 1, 596, ms(200), ms(kLatencyMs + 80 + kFreshStartMs - 1)}}},
    {"a silence of a fresh start pins the next tone afresh",
     {{0, 1193, 0, ms(kLatencyMs)},
      {80, 0, ms(80), ms(kLatencyMs + 80)},
      {80 + kFreshStartMs, 596, ms(100), ms(100 + kLatencyMs)}}},
    {"a change the old pin puts in the past is pinned afresh, mid-tone too",
     {{0, 1193, 0, ms(kLatencyMs)},
      {40, 596, ms(500), ms(500 + kLatencyMs)},
      {80, 0, ms(520), ms(500 + kLatencyMs + 40)}}},
    {"a change the old pin puts too far ahead (the clocks parted) is pinned afresh",
     {{0, 1193, 0, ms(kLatencyMs)},
      {kFreshStartMs + kLatencyMs + 10, 0, ms(5), ms(5 + kLatencyMs)}}},
    {"a pin afresh (the output stopped) never lands before a change already placed",
     {{0, 1193, 0, ms(kLatencyMs)},
      {kFreshStartMs - 10, 0, 0, ms(kLatencyMs + kFreshStartMs - 10)},
      {kFreshStartMs + 10, 596, 0, ms(kLatencyMs + kFreshStartMs - 10)}}},
    {"a key wait's jump in logical time pins the next sequence afresh",
     {{0, 1193, 0, ms(kLatencyMs)},
      {80, 0, ms(40), ms(kLatencyMs + 80)},
      {987654, 596, ms(3000), ms(3000 + kLatencyMs)}}},
};

TEST(SpeakerSchedule, EachChangeLandsOnItsSample) {
    for (const Case& c : kCases) {
        Schedule schedule;
        for (std::size_t i = 0; i < c.changes.size(); ++i) {
            const Change& s = c.changes[i];
            EXPECT_EQ(schedule.place(s.logical_ms, s.divisor, s.position), s.want)
                << c.what << ", change " << i;
        }
    }
}

TEST(SpeakerSchedule, RestsOnlyAfterASecondOfSilenceWithNothingAfterIt) {
    Schedule schedule;
    EXPECT_EQ(schedule.rest_from(), ms(kRestAfterMs)); // nothing played yet
    schedule.place(0, 1193, ms(300));
    EXPECT_EQ(schedule.rest_from(), kNever); // a tone sounds until told otherwise
    schedule.place(900, 0, ms(1200));
    EXPECT_EQ(schedule.rest_from(), ms(300 + kLatencyMs + 900 + kRestAfterMs));
    EXPECT_EQ(schedule.last_sample(), ms(300 + kLatencyMs + 900));
}

TEST(SpeakerTimer, DivisorOfAFrequency) {
    using pc::speaker::divisor_for;
    const std::pair<unsigned, std::uint32_t> cases[] = {
        {0, 0},      {18, 0},      {19, 62799},  {338, 3530}, {1000, 1193},
        {4000, 298}, {1193181, 1}, {4000000, 1}, // above the timer's rate: the highest pitch, not
                                                 // silence
    };
    for (const auto& [hz, divisor] : cases)
        EXPECT_EQ(divisor_for(hz), divisor) << hz << " Hz";
}

} // namespace
