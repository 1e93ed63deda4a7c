// The random-number generator. Expected values were worked out apart from
// this code (python3, the same recurrence on big integers):
//   s = (s * 22695477 + 1) mod 2^32,  rand = (s >> 16) & 0x7FFF.
#include <gtest/gtest.h>

#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/pc.h"

namespace {

using pc::headless::Script;

// Runs body on a fresh platform (random state 1).
template <class Body>
void fresh(Body body, std::int64_t wall_seconds = 0) {
    Script script;
    script.wall_seconds = wall_seconds;
    pc::headless::run(body, script);
}

std::vector<int> rands(int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back(pc::rand());
    return v;
}

TEST(Chance, FirstValuesAfterSrand) {
    struct Case {
        unsigned seed;
        std::vector<int> want;
    };
    const Case cases[] = {
        {1, {346, 130, 10982, 1090, 11656}},         {0, {0, 346, 130, 10982, 1090}},
        {42, {14544, 24056, 29925, 21512, 18870}},   {12345, {15301, 24996, 10921, 23577, 19316}},
        {65535, {19674, 22826, 13739, 4027, 10529}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        fresh([&] {
            pc::srand(c.seed);
            EXPECT_EQ(rands(5), c.want);
        });
    }
}

TEST(Chance, StartsAsIfSeededWithOne) {
    fresh([] { EXPECT_EQ(rands(3), (std::vector<int>{346, 130, 10982})); });
}

TEST(Chance, RandomScalesRandDown) {
    struct Case {
        int k;
        std::vector<int> want;
    };
    const Case cases[] = {{6, {2, 4, 5, 4, 1, 4}}, {7, {2, 4, 6, 5, 2, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        fresh([&] {
            pc::srand(2026);
            std::vector<int> got;
            for (int i = 0; i < 6; ++i)
                got.push_back(pc::random(c.k));
            EXPECT_EQ(got, c.want);
        });
    }
}

// Seed 0 makes the first rand 0 and seed 3501 makes it 32767, the two ends.
// The product wraps as a 32-bit int: 32767 * 100000 is negative there.
TEST(Chance, RandomRangeEnds) {
    struct Case {
        int k;
        int at_zero;
        int at_top;
    };
    const Case cases[] = {
        {1, 0, 0},         {2, 0, 1},         {6, 0, 5},           {7, 0, 6},
        {32768, 0, 32767}, {65536, 0, 65534}, {100000, 0, -31075},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        fresh([&] {
            pc::srand(0);
            EXPECT_EQ(pc::random(c.k), c.at_zero);
            pc::srand(3501);
            EXPECT_EQ(pc::random(c.k), c.at_top);
        });
    }
}

// randomize keeps only the low 16 bits of time: 0x12340000 + 42 seeds 42.
TEST(Chance, RandomizeSeedsFromLowBitsOfTime) {
    fresh(
        [] {
            std::int64_t t = 0;
            EXPECT_EQ(pc::time(&t), 0x1234002A);
            EXPECT_EQ(t, 0x1234002A);
            EXPECT_EQ(pc::time(nullptr), 0x1234002A);
            pc::randomize();
            EXPECT_EQ(rands(2), (std::vector<int>{14544, 24056}));
        },
        0x1234002A);
}

} // namespace
