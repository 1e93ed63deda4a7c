// The stroked fonts' design sizes put the game's texts where its pictures
// expect them: the title and the question inside the title's ellipse,
// "Finish!" inside its circle, the credit line on the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/fonts/ink.h"

namespace {

using fonts_test::Ink;
using fonts_test::ink_of;

// Pixels of the screen's ink that lie outside the ellipse shrunk by `margin`
// pixels, so that no text touches the outline.
long outside_ellipse(const pc::Screen& s, int cx, int cy, int rx, int ry, int margin) {
    const std::int64_t a = rx - margin, b = ry - margin;
    long outside = 0;
    for (int y = 0; y < pc::kScreenHeight; ++y)
        for (int x = 0; x < pc::kScreenWidth; ++x) {
            const std::int64_t dx = x - cx, dy = y - cy;
            outside += s.at(x, y) && dx * dx * b * b + dy * dy * a * a > a * a * b * b;
        }
    return outside;
}

struct Placed {
    const char* name;
    int font, size, x, y;
    const char* text;
    int cx, cy, rx, ry; // the shape that must hold it
};

TEST(GameTexts, LieInsideTheirShapes) {
    const Placed texts[] = {
        {"title line 1", pc::SMALL_FONT, 12, 97, 187, "Quillmarsh ", 320, 236, 309, 150},
        {"title line 2", pc::SMALL_FONT, 12, 97, 240, "     Race!", 320, 236, 309, 150},
        {"question", pc::TRIPLEX_FONT, 3, 121, 297, "Number of Players? (2-4)", 320, 236, 309, 150},
        {"finish label", pc::TRIPLEX_FONT, 1, 34, 129, "Finish!", 68, 125, 44, 44},
    };
    for (const Placed& t : texts) {
        SCOPED_TRACE(t.name);
        const pc::Screen& s = fonts_test::text(t.font, t.size, t.x, t.y, t.text);
        ASSERT_FALSE(ink_of(s).empty());
        EXPECT_EQ(outside_ellipse(s, t.cx, t.cy, t.rx, t.ry, 2), 0);
    }
}

TEST(GameTexts, TitleIsAsLargeAsItsTwoLinesAllow) {
    const Ink first = ink_of(fonts_test::text(pc::SMALL_FONT, 12, 97, 187, "Quillmarsh "));
    const Ink second = ink_of(fonts_test::text(pc::SMALL_FONT, 12, 97, 240, "     Race!"));
    EXPECT_GE(second.height(), 40);      // "R" of "Race!": capitals 42 pixels high
    EXPECT_GE(first.width(), 300);       // half the ellipse's width
    EXPECT_LT(first.bottom, second.top); // the lines do not touch
    EXPECT_LE(second.top - first.bottom, 8);
}

TEST(GameTexts, FinishLabelSitsCentredInItsCircle) {
    const Ink ink = ink_of(fonts_test::text(pc::TRIPLEX_FONT, 1, 34, 129, "Finish!"));
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 68, 2);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 125, 4);
}

// Uncut: the text at the credit's place leaves as many pixels as at the
// screen's left, higher up.
bool credit_fits(const std::string& text) {
    const long free = ink_of(fonts_test::text(pc::SMALL_FONT, 7, 0, 300, text.c_str())).pixels;
    const Ink at_edge = ink_of(fonts_test::text(pc::SMALL_FONT, 7, 100, 477, text.c_str()));
    return at_edge.pixels == free && at_edge.right <= 639 && at_edge.bottom <= 479;
}

TEST(GameTexts, CreditLineRoomAtTheBottomEdge) {
    // The widest capital and small letter set how many letters always fit.
    EXPECT_TRUE(credit_fits(std::string(22, 'M')));
    EXPECT_FALSE(credit_fits(std::string(23, 'M')));
    EXPECT_TRUE(credit_fits(std::string(18, 'm')));
    EXPECT_FALSE(credit_fits(std::string(19, 'm')));
    // Only these glyphs reach more than two rows below the baseline.
    const std::string descenders = "#$(),/;[\\]gjpqy{|}";
    for (int c = 33; c < 127; ++c) {
        const bool descends = descenders.find(static_cast<char>(c)) != std::string::npos;
        EXPECT_EQ(credit_fits(std::string(1, static_cast<char>(c))), !descends)
            << "'" << char(c) << "'";
    }
}

} // namespace
