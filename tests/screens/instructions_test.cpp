// The instructions screen: red text rows on a dark-grey pattern, the four
// sample pieces, and a wait that any key ends.
#include <gtest/gtest.h>

#include "pictures.h"

namespace {

using namespace pics;

struct Row {
    int x, y;
    const char* text;
};

const Row kRows[] = {
    {11, 33, "Welcome to Quillmarsh Race. In this"},
    {11, 51, "game you will advance your piece "},
    {11, 69, "across the board by rolling the dice"},
    {11, 87, "in an effort to be the first to finish"},
    {11, 105, "the race. Cards that affect movement"},
    {11, 123, "will be drawn when your piece lands on"},
    {11, 141, "a sqare with a dot on it and there are"},
    {11, 159, "also several squares with short-cuts."},
    {11, 177, "The pieces will look like this:"},
    {15, 249, "Player 1:"},
    {15, 285, "Player 2:"},
    {15, 321, "Player 3:"},
    {15, 357, "Player 4:"},
    {15, 411, "       Press any key to play!"},
    {15, 429, "       Press q to quit at any time."},
};

struct Sample {
    int left, top, right, bottom;
};
const Sample kBars[4] = {
    {164, 228, 186, 248}, {164, 266, 186, 286}, {164, 303, 186, 323}, {164, 336, 186, 356}};

bool in_text(int x, int y) {
    for (const Row& r : kRows) {
        int len = static_cast<int>(std::string(r.text).size());
        if (y >= r.y - 16 && y < r.y && x >= r.x && x < r.x + 16 * len) return true;
    }
    return false;
}

bool in_bar(int x, int y) {
    for (const Sample& b : kBars)
        if (x >= b.left && x <= b.right && y >= b.top && y <= b.bottom) return true;
    return false;
}

class Instructions : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        pic_ = new Picture(replay::draw(replay::Picture::instructions));
        Outcome e = run([] {
            open_graphics();
            pc::setcolor(pc::RED);
            pc::ellipse(320, 236, 0, 360, 309, 150);
        });
        ellipse_ = new Mask(region(e.screen, 358, 242, pc::RED));
    }
    static void TearDownTestSuite() {
        delete pic_;
        delete ellipse_;
    }
    static Picture* pic_;
    static Mask* ellipse_;
};
Picture* Instructions::pic_;
Mask* Instructions::ellipse_;

TEST_F(Instructions, NoBrownAnywhere) {
    EXPECT_EQ(count(*pic_, pc::BROWN), 0);
}

// Font 0 at size 2 fills rows y - 16 to y - 1, one 16-pixel cell a
// character, and no red lies outside the rows.
TEST_F(Instructions, TextRowsWhereTheTablePutsThem) {
    for (const Row& r : kRows)
        EXPECT_EQ(glyph_mismatches(*pic_, pc::RED, r.x, r.y, 2, r.text), 0) << "row at y " << r.y;
    int stray = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (pic_->at(x, y) == pc::RED && !in_text(x, y)) ++stray;
    EXPECT_EQ(stray, 0);
}

TEST_F(Instructions, LongestRowsEndAtX618) {
    int right = 0;
    for (int y = 87 - 16; y < 87; ++y)
        for (int x = 0; x < W; ++x)
            if (pic_->at(x, y) == pc::RED) right = std::max(right, x);
    EXPECT_LE(right, 618);
    EXPECT_GT(right, 618 - 16);
}

// The fill repaints the whole inside of the title ellipse with the
// dark-grey light-slash pattern, under the text and the bars.
TEST_F(Instructions, EllipseRepaintedWithTheGreyPattern) {
    Tile grey = tile(pc::LTSLASH_FILL, pc::DARKGRAY);
    int wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (ellipse_->at(x, y) && !in_text(x, y) && !in_bar(x, y) &&
                pic_->at(x, y) != grey.at(x, y))
                ++wrong;
    EXPECT_EQ(wrong, 0);
}

// Each bar is solid in its player's colour, corners included, and ends
// there: the line just outside each side is not all that colour.
TEST_F(Instructions, SampleBarsAtTheirCornersInThePlayersColours) {
    for (int k = 1; k <= 4; ++k) {
        const Sample& b = kBars[k - 1];
        int colour = quill::c[k], wrong = 0;
        for (int y = b.top; y <= b.bottom; ++y)
            for (int x = b.left; x <= b.right; ++x)
                wrong += pic_->at(x, y) != colour;
        EXPECT_EQ(wrong, 0) << "player " << k;
        auto all = [&](int x0, int y0, int x1, int y1) {
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    if (pic_->at(x, y) != colour) return false;
            return true;
        };
        EXPECT_FALSE(all(b.left, b.top - 1, b.right, b.top - 1)) << "player " << k;
        EXPECT_FALSE(all(b.left, b.bottom + 1, b.right, b.bottom + 1)) << "player " << k;
        EXPECT_FALSE(all(b.left - 1, b.top, b.left - 1, b.bottom)) << "player " << k;
        EXPECT_FALSE(all(b.right + 1, b.top, b.right + 1, b.bottom)) << "player " << k;
    }
}

// The wait itself: with no key it waits; any key ends it and the board is
// drawn, q included, and a two-code key is taken whole, leaving the first
// turn's prompt waiting exactly as after a plain key.
bool board_drawn(const Picture& pic) {
    return count(pic, pc::BROWN) > 0;
}

TEST(InstructionsWait, WaitsForAKey) {
    Outcome r = play({'2'});
    EXPECT_TRUE(r.result.script_ran_out);
    EXPECT_FALSE(board_drawn(r.screen));
}

TEST(InstructionsWait, AnyKeyEndsItQIncluded) {
    Outcome plain = play({'2', 'a'});
    ASSERT_TRUE(plain.result.script_ran_out);
    const std::vector<std::vector<int>> keys = {{'q'}, {'Q'}, {' '}, {13}, {27}, {0, 81}};
    for (const auto& key : keys) {
        std::vector<int> script{'2'};
        script.insert(script.end(), key.begin(), key.end());
        Outcome r = play(script);
        EXPECT_FALSE(r.result.exited) << "key " << key.back();
        EXPECT_TRUE(r.result.script_ran_out) << "key " << key.back();
        EXPECT_TRUE(board_drawn(r.screen)) << "key " << key.back();
        EXPECT_EQ(r.result.out, plain.result.out) << "key " << key.back();
    }
}

// A key typed along with the player count is still in the buffer when the
// wait begins, and ends it at once.
TEST(InstructionsWait, KeyTypedAtTheQuestionEndsIt) {
    Outcome r = play({'2', 'x'}, true);
    EXPECT_FALSE(r.result.exited);
    EXPECT_TRUE(r.result.script_ran_out);
    EXPECT_TRUE(board_drawn(r.screen));
}

} // namespace
