// The board picture as drsc leaves it before the first turn: each fill
// inside its outline, every feature in its place, background elsewhere.
#include <gtest/gtest.h>

#include <algorithm>

#include "board/river.h"
#include "pictures.h"

namespace {

using namespace pics;

// ---- where the features lie ---------------------------------------------------

constexpr int kBox[5] = {pc::LIGHTRED, pc::LIGHTGREEN, pc::LIGHTGRAY, pc::CYAN, pc::YELLOW};
constexpr double kFinishX = 68, kFinishY = 125, kFinishR = 44;
constexpr int kDots[8][2] = {{171, 425}, {521, 327}, {324, 325}, {74, 275},
                             {176, 224}, {324, 223}, {378, 128}, {176, 76}};
// The trail's four lines; the last ends on the first, at (113,308), which
// closes the outline around the part from there on.
constexpr int kTrail[5][2] = {{110, 310}, {219, 241}, {229, 249}, {117, 320}, {113, 308}};
const char* const kPanel[5] = {"**********", "Quill-", "marsh", "Race!", "**********"};

bool in_rect(int x, int y, int x0, int y0, int x1, int y1) {
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}
bool in_cells(int x, int y) {
    for (int k = 1; k <= 40; ++k)
        if (in_rect(x, y, quill::xx[k] - 25, quill::yy[k] - 25, quill::xx[k] + 25,
                    quill::yy[k] + 25))
            return true;
    return false;
}
bool in_bridge(int x, int y) {
    return in_rect(x, y, 363, 339, 386, 413);
}
bool in_bar(int x, int y) {
    return in_rect(x, y, 176, 115, 316, 133);
}
bool in_panel_cell(int x, int y) {
    for (int i = 0; i < 5; ++i) {
        int base = 136 + 33 * i, len = static_cast<int>(std::string(kPanel[i]).size());
        if (in_rect(x, y, 480, base - 16, 480 + 16 * len - 1, base - 1)) return true;
    }
    return false;
}

double segment_distance(double px, double py, const int a[2], const int b[2]) {
    double dx = b[0] - a[0], dy = b[1] - a[1];
    double t = std::clamp(((px - a[0]) * dx + (py - a[1]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - a[0] - t * dx, py - a[1] - t * dy);
}
// Positive inside the trail's outline, negative outside: the distance to the
// nearest of its lines.
double trail_depth(int x, int y) {
    bool in = false;
    double d = 1e9;
    for (int i = 1, j = 4; i < 5; j = i++) {
        const int* a = kTrail[i];
        const int* b = kTrail[j];
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * double(y - a[1]) / (b[1] - a[1]) + a[0])
            in = !in;
        d = std::min(d, segment_distance(x, y, kTrail[i - 1], kTrail[i]));
    }
    return in ? d : -d;
}

// The x extent of a chain of lines on one row, from its points: a
// rasterised line keeps within a pixel of it.
struct Span {
    double lo = 1e9, hi = -1e9;
};
template <std::size_t N>
Span span(const std::int16_t (&pts)[N][2], int y) {
    Span s;
    for (std::size_t i = 0; i + 1 < N; ++i) {
        double x1 = pts[i][0], y1 = pts[i][1], x2 = pts[i + 1][0], y2 = pts[i + 1][1];
        double top = std::max(std::min(y1, y2), y - 0.5),
               bottom = std::min(std::max(y1, y2), y + 0.5);
        if (top > bottom) continue;
        for (double yy : {top, bottom}) {
            double xa = y1 == y2 ? x1 : x1 + (x2 - x1) * (yy - y1) / (y2 - y1);
            double xb = y1 == y2 ? x2 : xa;
            s.lo = std::min({s.lo, xa, xb});
            s.hi = std::max({s.hi, xa, xb});
        }
    }
    return s;
}

// ---- the picture ----------------------------------------------------------------

class Board : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        pic_ = new Picture(replay::draw(replay::Picture::board));
        for (int y = 0; y < H; ++y) {
            left_[y] = span(quill::lbank, y);
            right_[y] = span(quill::rbank, y);
        }
    }
    static void TearDownTestSuite() { delete pic_; }
    static int at(int x, int y) { return pic_->at(x, y); }
    // Between the banks, the banks included.
    static bool in_river_band(int x, int y) {
        return x >= left_[y].lo - 1 && x <= right_[y].hi + 1;
    }
    // Strictly between the banks, clear of both.
    static bool in_river(int x, int y) { return x > left_[y].hi + 1 && x < right_[y].lo - 1; }

    static Picture* pic_;
    static Span left_[H], right_[H];
};
Picture* Board::pic_;
Span Board::left_[H];
Span Board::right_[H];

// Earlier screens leave no brown, so the background fill alone covers the
// whole screen with brown and black.
TEST(BoardBackground, FillCoversTheWholeScreen) {
    Outcome r = run(
        [] {
            replay::opening(replay::Picture::instructions);
            pc::setfillstyle(pc::WIDE_DOT_FILL, pc::BROWN);
            pc::floodfill(246, 223, pc::BROWN);
        },
        {'a'});
    Tile dots = tile(pc::WIDE_DOT_FILL, pc::BROWN);
    int wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            wrong += r.screen.at(x, y) != dots.at(x, y);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(count(r.screen, pc::BROWN) + count(r.screen, pc::BLACK), W * H);
}

TEST_F(Board, BackgroundEverywhereNoFeatureLies) {
    Tile dots = tile(pc::WIDE_DOT_FILL, pc::BROWN);
    int wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (in_cells(x, y) || in_bridge(x, y) || in_bar(x, y) || in_river_band(x, y) ||
                dist(x, y, kFinishX, kFinishY) <= kFinishR + 1 || trail_depth(x, y) > -2 ||
                (in_panel_cell(x, y) && at(x, y) == pc::WHITE))
                continue;
            wrong += at(x, y) != dots.at(x, y);
        }
    EXPECT_EQ(wrong, 0);
}

// The status line writes over rows 0 to 15 from the left edge during play;
// nothing of the board may lie there or anywhere in the top 50 rows.
TEST_F(Board, TopRowsHoldOnlyBackgroundLeftOfThePanel) {
    Tile dots = tile(pc::WIDE_DOT_FILL, pc::BROWN);
    int wrong = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 480; ++x)
            wrong += at(x, y) != dots.at(x, y);
    EXPECT_EQ(wrong, 0);
}

TEST_F(Board, RiverFillStaysBetweenItsBanks) {
    Tile water = tile(pc::INTERLEAVE_FILL, pc::BLUE);
    int outside = 0, wrong = 0, inside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (at(x, y) == pc::BLUE && !in_river_band(x, y)) ++outside;
            if (!in_river(x, y) || in_cells(x, y) || in_bridge(x, y) || in_panel_cell(x, y))
                continue;
            ++inside;
            wrong += at(x, y) != water.at(x, y);
        }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(inside, 10000);
}

// The 33 black pixels break up the banks' runs along the bottom row.
TEST_F(Board, BottomRowBreaksTheBanksRuns) {
    for (int x = 241; x <= 261; ++x)
        EXPECT_EQ(at(x, 479), pc::BLACK) << x;
    EXPECT_EQ(at(262, 479), pc::BLUE);
    for (int x = 332; x <= 352; x += 4) {
        EXPECT_EQ(at(x, 479), pc::BLACK) << x;
        EXPECT_EQ(at(x + 1, 479), pc::BLACK) << x + 1;
    }
    for (int x = 334; x <= 350; x += 4) {
        EXPECT_EQ(at(x, 479), pc::BLUE) << x;
        EXPECT_EQ(at(x + 1, 479), pc::BLUE) << x + 1;
    }
}

// Each cell's box in the colour of its place in the cycle, its corners at
// 25 pixels from the centre: probed clear of the features drawn over it.
TEST_F(Board, CellsInTheirColours) {
    for (int k = 1; k <= 40; ++k) {
        int X = quill::xx[k], Y = quill::yy[k], wrong = 0;
        for (int y = Y + 15; y <= Y + 22; ++y)
            for (int x = X + 15; x <= X + 22; ++x)
                wrong += at(x, y) != kBox[(k - 1) % 5];
        EXPECT_EQ(wrong, 0) << "cell " << k;
    }
    Tile dots = tile(pc::WIDE_DOT_FILL, pc::BROWN);
    EXPECT_EQ(at(50, 450), pc::LIGHTRED);
    EXPECT_EQ(at(49, 450), dots.at(49, 450));
    EXPECT_EQ(at(50, 451), dots.at(50, 451));
    EXPECT_EQ(at(550, 450), pc::YELLOW); // cell 10
    EXPECT_EQ(at(551, 450), dots.at(551, 450));
}

// The bridge and the short-cut bar: patterned rectangles, corners included,
// over the cells they join.
TEST_F(Board, BridgeAndShortcutBarAtTheirCorners) {
    struct Case {
        const char* name;
        int left, top, right, bottom, style, colour;
    };
    const Case cases[] = {{"bridge", 363, 339, 386, 413, pc::LTBKSLASH_FILL, pc::BROWN},
                          {"short-cut bar", 176, 115, 316, 133, pc::INTERLEAVE_FILL, pc::DARKGRAY}};
    for (const Case& k : cases) {
        Tile t = tile(k.style, k.colour);
        int wrong = 0;
        for (int y = k.top; y <= k.bottom; ++y)
            for (int x = k.left; x <= k.right; ++x)
                wrong += at(x, y) != t.at(x, y);
        EXPECT_EQ(wrong, 0) << k.name;
        auto patterned = [&](int x0, int y0, int x1, int y1) {
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    if (at(x, y) != t.at(x, y)) return false;
            return true;
        };
        EXPECT_FALSE(patterned(k.left - 1, k.top, k.left - 1, k.bottom)) << k.name;
        EXPECT_FALSE(patterned(k.right + 1, k.top, k.right + 1, k.bottom)) << k.name;
        EXPECT_FALSE(patterned(k.left, k.top - 1, k.right, k.top - 1)) << k.name;
        EXPECT_FALSE(patterned(k.left, k.bottom + 1, k.right, k.bottom + 1)) << k.name;
    }
}

TEST_F(Board, FinishFillInsideItsCircle) {
    Tile back = tile(pc::BKSLASH_FILL, pc::DARKGRAY);
    int outside = 0, wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double d = dist(x, y, kFinishX, kFinishY);
            if (at(x, y) == pc::DARKGRAY && d > kFinishR + 0.5 && !in_bar(x, y)) ++outside;
            if (d < kFinishR - 1 && at(x, y) != pc::WHITE && at(x, y) != back.at(x, y)) ++wrong;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(wrong, 0);
}

// "Finish!" is drawn inside its circle.
TEST_F(Board, FinishLabelInsideTheCircle) {
    int ink = 0, outside = 0;
    for (int y = 60; y < 200; ++y)
        for (int x = 0; x < 140; ++x)
            if (at(x, y) == pc::WHITE) {
                ++ink;
                outside += dist(x, y, kFinishX, kFinishY) >= kFinishR;
            }
    EXPECT_GT(ink, 20);
    EXPECT_EQ(outside, 0);
}

// The label in triplex at size 1, exactly where it is placed: within the
// circle, the white is the label's and nothing else.
TEST_F(Board, FinishLabelInTriplexSize1) {
    const Picture label = text_alone(pc::TRIPLEX_FONT, 1, 34, 129, "Finish!");
    EXPECT_EQ(ink_differences(*pic_, pc::WHITE, label, pc::WHITE, 24, 81, 112, 169), 0);
}

TEST_F(Board, EachDotASolidBlackDiscOfRadius7) {
    for (const auto& d : kDots) {
        int hole = 0, spill = 0;
        for (int y = d[1] - 12; y <= d[1] + 12; ++y)
            for (int x = d[0] - 12; x <= d[0] + 12; ++x) {
                double r = dist(x, y, d[0], d[1]);
                if (r <= 6.5) hole += at(x, y) != pc::BLACK;
                if (r >= 8.0) spill += at(x, y) == pc::BLACK;
            }
        EXPECT_EQ(hole, 0) << "dot at " << d[0] << "," << d[1];
        EXPECT_EQ(spill, 0) << "dot at " << d[0] << "," << d[1];
    }
}

TEST_F(Board, TrailFillInsideItsOutline) {
    Tile slash = tile(pc::SLASH_FILL, pc::WHITE);
    int outside = 0, wrong = 0;
    std::pair<int, int> first;
    for (int y = 200; y < 360; ++y)
        for (int x = 0; x < 280; ++x) {
            double depth = trail_depth(x, y);
            if (at(x, y) == pc::WHITE && depth < -1.5) ++outside;
            if (depth > 1.5 && at(x, y) != slash.at(x, y) && !wrong++) first = {x, y};
        }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(wrong, 0) << "first at " << first.first << "," << first.second;
}

// Five lines of font 0 at size 2 from x 480; the asterisks reach x 639.
TEST_F(Board, SidePanelTitle) {
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(glyph_mismatches(*pic_, pc::WHITE, 480, 136 + 33 * i, 2, kPanel[i]), 0)
            << kPanel[i];
    int stray = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 480; x < W; ++x)
            stray += at(x, y) == pc::WHITE && !in_panel_cell(x, y);
    EXPECT_EQ(stray, 0);
    for (int base : {136, 268}) {
        int left = W, right = 0;
        for (int y = base - 16; y < base; ++y)
            for (int x = 470; x < W; ++x)
                if (at(x, y) == pc::WHITE) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        EXPECT_EQ(left, 480);
        EXPECT_EQ(right, 639);
    }
}

// The picture reads no game state: the board at the first turn's prompt is
// the same whatever the number of players.
TEST(BoardPlayers, SamePictureForTwoThreeAndFour) {
    Outcome two = play({'2', 'a'});
    ASSERT_TRUE(two.result.script_ran_out);
    ASSERT_GT(count(two.screen, pc::BROWN), 0);
    for (int players : {'3', '4'}) {
        Outcome r = play({players, 'a'});
        EXPECT_TRUE(r.screen.pixels == two.screen.pixels) << char(players) << " players";
    }
}

} // namespace
