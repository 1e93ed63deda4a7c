// The title screen: a dark-grey hatch everywhere, a red-patterned ellipse
// holding the title and the question, and the credit notice at the bottom.
#include <gtest/gtest.h>

#include "pictures.h"

namespace {

using namespace pics;

constexpr int kOutline = pc::RED;

class Title : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        pic_ = new Picture(replay::draw(replay::Picture::title));
        // The ellipse alone on a blank screen tells its outline and inside.
        Outcome e = run([] {
            open_graphics();
            pc::setcolor(kOutline);
            pc::ellipse(320, 236, 0, 360, 309, 150);
        });
        outline_ = new Picture(e.screen);
        inside_ = new Mask(region(e.screen, 358, 242, kOutline));
    }
    static void TearDownTestSuite() {
        delete pic_;
        delete outline_;
        delete inside_;
    }
    static bool on_outline(int x, int y) { return outline_->at(x, y) == kOutline; }
    static bool inside(int x, int y) { return inside_->at(x, y); }
    static bool outside(int x, int y) { return !inside(x, y) && !on_outline(x, y); }

    static Picture* pic_;
    static Picture* outline_;
    static Mask* inside_;
};
Picture* Title::pic_;
Picture* Title::outline_;
Mask* Title::inside_;

// The title's first fill, on the blank screen that graphics start leaves,
// meets no border: before the ellipse every pixel carries the hatch.
TEST(TitleHatch, FirstFillCoversTheBlankScreen) {
    Outcome r = run([] {
        open_graphics();
        pc::setcolor(pc::DARKGRAY);
        pc::setfillstyle(pc::LTBKSLASH_FILL, pc::DARKGRAY);
        pc::floodfill(258, 216, pc::DARKGRAY);
    });
    Tile hatch = tile(pc::LTBKSLASH_FILL, pc::DARKGRAY);
    int wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            wrong += r.screen.at(x, y) != hatch.at(x, y);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(count(r.screen, pc::DARKGRAY), W * H / 8);
}

TEST_F(Title, OutsideTheEllipseEveryPixelCarriesTheHatchButTheNotice) {
    Tile hatch = tile(pc::LTBKSLASH_FILL, pc::DARKGRAY);
    int wrong = 0, notice = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!outside(x, y)) continue;
            int v = pic_->at(x, y);
            if (v == pc::WHITE && y > 386)
                ++notice;
            else if (v != hatch.at(x, y))
                ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(notice, 0) << "no credit notice below the ellipse";
}

TEST_F(Title, InsideTheEllipseOnlyTheRedPatternAndTheTexts) {
    Tile red = tile(pc::LTSLASH_FILL, pc::RED);
    int wrong = 0, grey = 0, ink = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!inside(x, y)) continue;
            int v = pic_->at(x, y);
            grey += v == pc::DARKGRAY;
            if (v == pc::WHITE || v == pc::LIGHTBLUE)
                ++ink;
            else if (v != red.at(x, y))
                ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(grey, 0) << "dark grey inside the ellipse would stop the next screen's fill";
    EXPECT_GT(ink, 0);
}

TEST_F(Title, TheOutlineStaysRed) {
    int wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (on_outline(x, y) && pic_->at(x, y) != kOutline) ++wrong;
    EXPECT_EQ(wrong, 0);
}

// The title in the small stroked font at its largest size (12 counts as
// 10), the question in triplex at size 3, each exactly where it is placed.
TEST_F(Title, TextsInTheirFontsSizesAndPlaces) {
    Picture title = text_alone(pc::SMALL_FONT, 10, 97, 187, "Quillmarsh ");
    const Picture race = text_alone(pc::SMALL_FONT, 10, 97, 240, "     Race!");
    for (std::size_t i = 0; i < title.pixels.size(); ++i)
        if (race.pixels[i] == pc::WHITE) title.pixels[i] = pc::WHITE;
    EXPECT_EQ(ink_differences(*pic_, pc::WHITE, title, pc::WHITE, 0, 0, W - 1, 386), 0);
    const Picture question = text_alone(pc::TRIPLEX_FONT, 3, 121, 297, "Number of Players? (2-4)");
    EXPECT_EQ(ink_differences(*pic_, pc::LIGHTBLUE, question, pc::WHITE, 0, 0, W - 1, H - 1), 0);
}

TEST_F(Title, NoBrownAnywhere) {
    EXPECT_EQ(count(*pic_, pc::BROWN), 0);
}

// The two title lines (white, rows up to the ellipse's bottom) and the
// question (light blue) lie wholly inside the ellipse, each on its own rows.
TEST_F(Title, TitleLinesAndQuestionInsideTheEllipse) {
    int out = 0, line1 = 0, line2 = 0, question = 0;
    for (int y = 0; y <= 386; ++y)
        for (int x = 0; x < W; ++x) {
            int v = pic_->at(x, y);
            if (v != pc::WHITE && v != pc::LIGHTBLUE) continue;
            if (!inside(x, y)) ++out;
            if (v == pc::WHITE && y < 187 + 8) ++line1;
            if (v == pc::WHITE && y > 200 && y < 240 + 8) ++line2;
            if (v == pc::LIGHTBLUE && y > 250 && y < 297 + 8) ++question;
        }
    EXPECT_EQ(out, 0);
    EXPECT_GT(line1, 0);
    EXPECT_GT(line2, 0);
    EXPECT_GT(question, 0);
}

// The notice starts at x 100 and no part of it is cut off by the bottom or
// right edge: a glyph running off the screen would leave ink on the edge.
TEST_F(Title, NoticeFitsTheScreen) {
    int left = W, edge = 0;
    for (int y = 387; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (pic_->at(x, y) != pc::WHITE) continue;
            left = std::min(left, x);
            if (y == H - 1 || x == W - 1) ++edge;
        }
    EXPECT_GE(left, 100);
    EXPECT_LT(left, 110);
    EXPECT_EQ(edge, 0);
}

} // namespace
