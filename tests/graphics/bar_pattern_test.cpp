// Bars and the fill patterns they and the seed fill paint with.
#include <bit>

#include "platform/graphics/patterns.h"
#include "tests/graphics/canvas.h"

namespace gfx_test {
namespace {

struct BarCase {
    const char* name;
    int x1, y1, x2, y2;
    Extent covered; // left > right: nothing
};

const BarCase kBars[] = {
    {"TopLeftFirst", 10, 20, 12, 25, {10, 20, 12, 25}},
    {"BottomRightFirst", 12, 25, 10, 20, {10, 20, 12, 25}},
    {"TopRightFirst", 12, 20, 10, 25, {10, 20, 12, 25}},
    {"BottomLeftFirst", 10, 25, 12, 20, {10, 20, 12, 25}},
    {"OnePixel", 7, 7, 7, 7, {7, 7, 7, 7}},
    {"ClippedTopLeft", -5, -9, 3, 2, {0, 0, 3, 2}},
    {"ClippedBottomRight", 630, 470, 900, 1000, {630, 470, 639, 479}},
    {"WholeScreenAndMore", -1, -1, 640, 480, {0, 0, 639, 479}},
    {"LeftOfScreen", -20, 5, -1, 9, {1, 0, 0, 0}},
    {"BelowScreen", 5, 480, 9, 600, {1, 0, 0, 0}},
};

void PrintTo(const BarCase& c, std::ostream* os) {
    *os << c.name;
}

class Bar : public Canvas, public ::testing::WithParamInterface<BarCase> {};

// Solid green over a white screen with the drawing colour red: the bar is
// green exactly on its rectangle, and nothing is red (no outline).
TEST_P(Bar, FillsItsRectangleInclusivelyAndClipped) {
    const BarCase& c = GetParam();
    pc::setfillstyle(pc::SOLID_FILL, pc::WHITE);
    pc::bar(0, 0, 639, 479);
    pc::setcolor(pc::RED);
    pc::setfillstyle(pc::SOLID_FILL, pc::GREEN);
    pc::bar(c.x1, c.y1, c.x2, c.y2);
    const PixelSet green = pixels_of(pc::GREEN);
    const Extent& e = c.covered;
    if (e.left > e.right) {
        EXPECT_TRUE(green.empty());
    } else {
        EXPECT_EQ(extent_of(green), e);
        EXPECT_EQ(green.size(),
                  static_cast<size_t>((e.right - e.left + 1) * (e.bottom - e.top + 1)));
    }
    EXPECT_EQ(count_of(pc::GREEN) + count_of(pc::WHITE), 307200);
}

INSTANTIATE_TEST_SUITE_P(Cases, Bar, ::testing::ValuesIn(kBars),
                         [](const auto& info) { return std::string(info.param.name); });

// Patterns sit on the screen's grid: bars side by side, in any order and
// at any offset, paint what one bar over their union paints.
TEST_F(Canvas, PatternedBarsTileWithoutSeams) {
    for (int style = pc::EMPTY_FILL; style <= pc::CLOSE_DOT_FILL; ++style) {
        SCOPED_TRACE(style);
        pc::setfillstyle(pc::SOLID_FILL, pc::WHITE);
        pc::bar(0, 0, 639, 479);
        pc::setfillstyle(style, pc::MAGENTA);
        pc::bar(13, 5, 30, 41);
        pc::bar(31, 42, 3, 77);
        pc::bar(31, 5, 59, 77);
        const pc::Pattern& pattern = pc::fill_pattern(style);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                const bool in = (x >= 13 && x <= 59 && y >= 5 && y <= 41) ||
                                (x >= 3 && y >= 42 && y <= 77 && x <= 59);
                const int want = !in                              ? pc::WHITE
                                 : pc::pattern_bit(pattern, x, y) ? pc::MAGENTA
                                                                  : pc::BLACK;
                ASSERT_EQ(pc::screen().at(x, y), want) << x << "," << y;
            }
    }
}

bool bit(const pc::Pattern& p, int x, int y) {
    return pc::pattern_bit(p, x & 7, y & 7);
}
int ink(const pc::Pattern& p) {
    int n = 0;
    for (auto row : p)
        n += std::popcount(row);
    return n;
}
// The pattern is unchanged when moved by (dx, dy): lines run that way.
bool runs_along(const pc::Pattern& p, int dx, int dy) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (bit(p, x, y) != bit(p, x + dx, y + dy)) return false;
    return true;
}

TEST(Patterns, LookLikeTheirNames) {
    using pc::fill_pattern;
    EXPECT_EQ(ink(fill_pattern(pc::EMPTY_FILL)), 0);
    EXPECT_EQ(ink(fill_pattern(pc::SOLID_FILL)), 64);
    // Slashes rise to the right, backslashes fall; light ones are thinner.
    for (int style : {pc::LTSLASH_FILL, pc::SLASH_FILL}) {
        EXPECT_TRUE(runs_along(fill_pattern(style), 1, -1)) << style;
        EXPECT_FALSE(runs_along(fill_pattern(style), 1, 1)) << style;
    }
    for (int style : {pc::LTBKSLASH_FILL, pc::BKSLASH_FILL}) {
        EXPECT_TRUE(runs_along(fill_pattern(style), 1, 1)) << style;
        EXPECT_FALSE(runs_along(fill_pattern(style), 1, -1)) << style;
    }
    EXPECT_LT(ink(fill_pattern(pc::LTSLASH_FILL)), ink(fill_pattern(pc::SLASH_FILL)));
    EXPECT_LT(ink(fill_pattern(pc::LTBKSLASH_FILL)), ink(fill_pattern(pc::BKSLASH_FILL)));
    // Hatch: a square grid of one full row and one full column.
    const pc::Pattern& hatch = fill_pattern(pc::HATCH_FILL);
    int full_rows = 0, full_columns = 0;
    for (int i = 0; i < 8; ++i) {
        bool row = true, column = true;
        for (int j = 0; j < 8; ++j) {
            row = row && bit(hatch, j, i);
            column = column && bit(hatch, i, j);
        }
        full_rows += row;
        full_columns += column;
    }
    EXPECT_EQ(full_rows, 1);
    EXPECT_EQ(full_columns, 1);
    EXPECT_EQ(ink(hatch), 15);
    // Wide dots: a few lone pixels, none touching another.
    const pc::Pattern& dots = fill_pattern(pc::WIDE_DOT_FILL);
    EXPECT_LE(ink(dots), 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            for (int d = 0; d < 9; ++d)
                if (bit(dots, x, y) && d != 4) {
                    EXPECT_FALSE(bit(dots, x + d % 3 - 1 + 8, y + d / 3 - 1 + 8)) << x << "," << y;
                }
    // Interleave: each row is the one above moved sideways, half inked.
    const pc::Pattern& weave = fill_pattern(pc::INTERLEAVE_FILL);
    EXPECT_EQ(ink(weave), 32);
    EXPECT_NE(weave[0], weave[1]);
}

TEST_F(Canvas, UnknownFillStyleKeepsTheCurrentOne) {
    pc::setfillstyle(pc::HATCH_FILL, pc::RED);
    pc::setfillstyle(12, pc::GREEN);
    pc::setfillstyle(-1, pc::GREEN);
    EXPECT_EQ(pc::gstate().fill_style, pc::HATCH_FILL);
    EXPECT_EQ(pc::gstate().fill_colour, pc::RED);
}

} // namespace
} // namespace gfx_test
