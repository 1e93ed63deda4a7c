// outtextxy and settextstyle on the headless screen: the bitmap font's
// cells, the stroked fonts' size table, justification, direction and the
// fallback to font 0 when a stroked font's data is unusable.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "platform/fonts/fonts.h"
#include "platform/fonts/testing.h"
#include "platform/graphics/state.h"
#include "tests/fonts/ink.h"

namespace {

using fonts_test::drawn;
using fonts_test::Ink;
using fonts_test::ink_of;

// Every pixel of the screen against font 0 drawn by hand: glyph 1-bits in
// colour 14 as n x n blocks from the cell origin (cx, cy), the rest colour 2.
void expect_bitmap_text(const pc::Screen& s, const std::string& text, int n, int cx, int cy) {
    const pc::fonts::BitmapFont& font = pc::fonts::font8x8();
    int wrong = 0;
    for (int y = 0; y < pc::kScreenHeight; ++y)
        for (int x = 0; x < pc::kScreenWidth; ++x) {
            const int u = x - cx, v = y - cy;
            const int i = u >= 0 ? u / (8 * n) : -1;
            const bool on = i >= 0 && i < static_cast<int>(text.size()) && v >= 0 && v < 8 * n &&
                            font.pixel(text[i], u % (8 * n) / n, v / n);
            wrong += s.at(x, y) != (on ? 14 : 2);
        }
    EXPECT_EQ(wrong, 0);
}

TEST(BitmapText, CellsForEachSizeAndJustification) {
    // "Hg": 'H' inks the cell's top row, 'g' its bottom row.
    const std::string text = "Hg";
    for (int n = 1; n <= 3; ++n)
        for (int horiz = 0; horiz <= 2; ++horiz)
            for (int vert = 0; vert <= 2; ++vert) {
                SCOPED_TRACE("size " + std::to_string(n) + " justify " + std::to_string(horiz) +
                             "," + std::to_string(vert));
                const pc::Screen& s = drawn([&] {
                    pc::setfillstyle(pc::SOLID_FILL, 2);
                    pc::bar(0, 0, 639, 479);
                    pc::setcolor(14);
                    pc::settextstyle(pc::DEFAULT_FONT, 0, n);
                    pc::settextjustify(horiz, vert);
                    pc::outtextxy(300, 200, text.c_str());
                });
                const int width = 16 * n;
                const int cx = 300 - (horiz == 1 ? width / 2 : horiz == 2 ? width : 0);
                const int cy = 200 - (vert == 0 ? 8 * n : vert == 1 ? 4 * n : 0);
                expect_bitmap_text(s, text, n, cx, cy);
            }
}

TEST(BitmapText, ClippedAtTheScreenEdges) {
    // The side panel's row of asterisks ends on the last column; text past
    // every edge is cut, never wrapped.
    const pc::Screen& s = drawn([] {
        pc::setfillstyle(pc::SOLID_FILL, 2);
        pc::bar(0, 0, 639, 479);
        pc::setcolor(14);
        pc::settextstyle(pc::DEFAULT_FONT, 0, 3);
        pc::settextjustify(0, 0);
        pc::outtextxy(-20, 10, "HgHgHgHgHgHgHgHgHgHgHgHgHgHgHg");
    });
    expect_bitmap_text(s, "HgHgHgHgHgHgHgHgHgHgHgHgHgHgHg", 3, -20, -14);
}

// The stroked fonts' design sizes, in pixels per font unit at size 4.
struct Stroked {
    int font;
    double design;
    const char* text; // as wide as size 10 allows on the screen
};
constexpr Stroked kStroked[] = {{pc::TRIPLEX_FONT, 1.0, "HHHHHH"},
                                {pc::SMALL_FONT, 0.5, "HHHHHHHHHHHHH"}};
constexpr double kFactor[10] = {3.0 / 5, 2.0 / 3, 3.0 / 4, 1, 4.0 / 3, 5.0 / 3, 2, 5.0 / 2, 3, 4};

TEST(StrokedText, SizesScaleTheDesignSizeByTheTable) {
    for (const Stroked& f : kStroked) {
        const pc::fonts::StrokeFont* font =
            f.font == 1 ? pc::fonts::triplex_font() : pc::fonts::small_font();
        ASSERT_NE(font, nullptr);
        const pc::fonts::StrokeGlyph& h = *font->glyph('H');
        int lo = INT_MAX, hi = INT_MIN;
        for (const auto& stroke : h.strokes)
            for (const auto& p : stroke)
                lo = std::min(lo, p.x), hi = std::max(hi, p.x);
        const int count = static_cast<int>(std::string(f.text).size());
        const double span = (count - 1) * (h.right - h.left) + (hi - lo); // font units, ink to ink
        for (int size = 1; size <= 10; ++size) {
            SCOPED_TRACE("font " + std::to_string(f.font) + " size " + std::to_string(size));
            const double scale = f.design * kFactor[size - 1];
            const pc::Screen& s = drawn([&] {
                pc::setcolor(14);
                pc::settextstyle(f.font, 0, size);
                pc::settextjustify(0, 0);
                pc::outtextxy(20, 300, f.text);
            });
            const Ink ink = ink_of(s);
            EXPECT_NEAR(ink.width() - 1, span * scale, 1.0);
            EXPECT_NEAR(ink.height() - 1, 21 * scale, 1.0); // 'H' rises 21 units
            EXPECT_EQ(ink.bottom, 300);                     // standing on the baseline
            EXPECT_NEAR(ink.left, 20 + (lo - h.left) * scale, 1.0);
            long in_colour = 0;
            for (std::uint8_t p : s.pixels)
                in_colour += p == 14;
            EXPECT_EQ(in_colour, ink.pixels);
        }
    }
}

TEST(StrokedText, SizesOutsideOneToTenCountAsTheNearest) {
    auto at = [](int font, int size) {
        return drawn([&] {
                   pc::settextstyle(font, 0, size);
                   pc::settextjustify(0, 0);
                   pc::outtextxy(5, 400, "Quill");
               })
            .pixels;
    };
    for (int font : {pc::DEFAULT_FONT, pc::TRIPLEX_FONT, pc::SMALL_FONT}) {
        SCOPED_TRACE("font " + std::to_string(font));
        const auto ten = at(font, 10), one = at(font, 1);
        EXPECT_NE(ten, one);
        for (int size : {11, 12, 1000, INT_MAX})
            EXPECT_EQ(at(font, size), ten) << "size " << size;
        for (int size : {0, -1, INT_MIN})
            EXPECT_EQ(at(font, size), one) << "size " << size;
    }
}

TEST(StrokedText, JustificationMovesTheWholeText) {
    // Triplex size 4 (1 pixel a unit): 'H' advances 24 and rises 21 from the baseline.
    auto ink = [](int horiz, int vert) {
        return ink_of(drawn([&] {
            pc::settextstyle(pc::TRIPLEX_FONT, 0, 4);
            pc::settextjustify(horiz, vert);
            pc::outtextxy(320, 240, "H");
        }));
    };
    const Ink base = ink(0, 0);
    const int dx[] = {0, -12, -24}, dy[] = {0, 10, 21}; // centre: half of 21, rounded down
    for (int horiz = 0; horiz <= 2; ++horiz)
        for (int vert = 0; vert <= 2; ++vert) {
            SCOPED_TRACE(std::to_string(horiz) + "," + std::to_string(vert));
            const Ink moved = ink(horiz, vert);
            EXPECT_EQ(moved.left, base.left + dx[horiz]);
            EXPECT_EQ(moved.bottom, base.bottom + dy[vert]);
            EXPECT_EQ(moved.pixels, base.pixels);
        }
    EXPECT_EQ(ink(0, 2).top, 240); // top justification: the capitals hang from y
}

TEST(Text, DirectionOneTurnsTheTextAQuarterAnticlockwise) {
    for (int font : {pc::DEFAULT_FONT, pc::TRIPLEX_FONT}) {
        SCOPED_TRACE("font " + std::to_string(font));
        auto at = [&](int direction) {
            return drawn([&] {
                pc::settextstyle(font, direction, 2);
                pc::settextjustify(0, 0);
                pc::outtextxy(300, 300, "Rg");
            });
        };
        const pc::Screen across = at(0);
        const pc::Screen& up = at(1);
        int missing = 0;
        for (int y = 0; y < pc::kScreenHeight; ++y)
            for (int x = 0; x < pc::kScreenWidth; ++x)
                if (across.at(x, y)) {
                    const int u = x - 300, v = y - 300; // along and below the text
                    missing += !pc::Screen::inside(300 + v, 300 - u) || !up.at(300 + v, 300 - u);
                }
        EXPECT_EQ(missing, 0);
        EXPECT_EQ(ink_of(up).pixels, ink_of(across).pixels);
    }
}

TEST(Text, EmptyTextDrawsNothing) {
    for (int font : {pc::DEFAULT_FONT, pc::TRIPLEX_FONT, pc::SMALL_FONT})
        for (int vert = 0; vert <= 2; ++vert) {
            const Ink ink = ink_of(drawn([&] {
                pc::settextstyle(font, 0, 5);
                pc::settextjustify(1, vert);
                pc::outtextxy(320, 240, "");
                pc::outtextxy(320, 240, nullptr);
            }));
            EXPECT_TRUE(ink.empty()) << "font " << font;
        }
}

// Restores the compiled-in stroked fonts whatever a test did.
class FontFallback : public testing::Test {
  protected:
    void TearDown() override {
        pc::fonts::replace_stroke_data_for_testing(1, nullptr, 0);
        pc::fonts::replace_stroke_data_for_testing(2, nullptr, 0);
    }
};

TEST_F(FontFallback, UnusableStrokedFontGivesFontZeroSizeOne) {
    auto finish = [](int font, int size) {
        return drawn([&] {
                   pc::settextstyle(font, 0, size);
                   pc::settextjustify(0, 0);
                   pc::outtextxy(34, 129, "Finish!");
                   EXPECT_EQ(pc::gstate().font, font);
                   EXPECT_EQ(pc::gstate().char_size, size);
               })
            .pixels;
    };
    const auto font0 = finish(pc::DEFAULT_FONT, 1);
    const std::string bad[] = {"", "not a font", "    1  6JZLFXF"};
    for (int font : {pc::TRIPLEX_FONT, pc::SMALL_FONT}) {
        const auto stroked = finish(font, 7);
        EXPECT_NE(stroked, font0);
        for (const std::string& data : bad) {
            SCOPED_TRACE("font " + std::to_string(font) + " data \"" + data + "\"");
            pc::fonts::replace_stroke_data_for_testing(font, data.data(), data.size());
            const auto fallen = drawn([&] {
                                    pc::settextstyle(font, 0, 7);
                                    EXPECT_EQ(pc::gstate().font, pc::DEFAULT_FONT);
                                    EXPECT_EQ(pc::gstate().char_size, 1);
                                    pc::settextjustify(0, 0);
                                    pc::outtextxy(34, 129, "Finish!");
                                }).pixels;
            EXPECT_EQ(fallen, font0);
        }
        pc::fonts::replace_stroke_data_for_testing(font, nullptr, 0);
        EXPECT_EQ(finish(font, 7), stroked);
    }
}

TEST_F(FontFallback, UnknownFontGivesFontZeroSizeOne) {
    for (int font : {3, 10, -1}) {
        drawn([&] {
            pc::settextstyle(font, 0, 6);
            EXPECT_EQ(pc::gstate().font, pc::DEFAULT_FONT);
            EXPECT_EQ(pc::gstate().char_size, 1);
        });
    }
}

} // namespace
