// The status line: what each character does to its cell, and the bytes
// that reach standard output.
#include <gtest/gtest.h>

#include <string>

#include "platform/backends/headless/headless.h"
#include "platform/graphics/screen.h"
#include "platform/pc.h"
#include "tests/services/status_cells.h"

namespace {

using pc::headless::Result;
using pc::headless::Script;

void open_graphics() {
    int driver = 0, mode = 0;
    pc::initgraph(&driver, &mode, "");
}

// Covers the top of the screen with colour so untouched pixels show.
void paint_top(int colour) {
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < pc::kScreenWidth; ++x)
            pc::screen().set(x, y, colour);
}

// Opens graphics over a red top band, runs body, and returns the status line
// as the run left the screen.
std::string status_after(void (*body)(), Result* result = nullptr) {
    Result r = pc::headless::run(
        [body] {
            open_graphics();
            paint_top(pc::RED);
            body();
        },
        Script{});
    if (result) *result = r;
    return cells::row(pc::headless::last_screen());
}

std::string padded(const std::string& text) {
    return text + std::string(cells::kColumns - text.size(), '?');
}

TEST(Console, EachCharacterReplacesItsWholeCell) {
    const std::string row = status_after([] { pc::cout << "Ab 1"; });
    EXPECT_EQ(row, padded("Ab 1"));
    const pc::Screen& s = pc::headless::last_screen();
    for (int x = 16; x < 24; ++x)
        for (int y = 0; y < 16; ++y)
            ASSERT_EQ(s.at(x, y), pc::BLACK) << "the space's cell";
    for (int x = 0; x < 40; ++x)
        ASSERT_EQ(s.at(x, 16), pc::RED) << "row 16 is below the line";
    for (int y = 0; y < 16; ++y)
        ASSERT_EQ(s.at(32, y), pc::RED) << "cell 4 is never written";
}

TEST(Console, CarriageReturnGoesBackWithoutClearing) {
    EXPECT_EQ(status_after([] {
                  pc::cout << "abcdef\r"
                           << "XY";
              }),
              padded("XYcdef"));
    EXPECT_EQ(status_after([] { pc::cout << "abcdef\r\r"; }), padded("abcdef"));
}

TEST(Console, ShorterMessageLeavesTheLongerOnesTail) {
    EXPECT_EQ(status_after([] {
                  pc::cout << "Press any key to draw a card!\r"
                           << "Mudslide!\r";
              }),
              padded("Mudslide! key to draw a card!"));
}

TEST(Console, NumbersAreDecimalWithoutFill) {
    Result r;
    EXPECT_EQ(status_after([] { pc::cout << 7 << 0 << -42 << 2147483647; }, &r),
              padded("70-422147483647"));
    EXPECT_EQ(r.out, "70-422147483647");
}

// The row has 80 cells; text beyond them is not drawn but still written out.
TEST(Console, TextPastTheLastColumnIsNotDrawn) {
    Result r;
    const std::string row = status_after(
        [] {
            pc::cout << std::string(78, '-').c_str() << "abcdef"
                     << "\r"
                     << "Z";
        },
        &r);
    EXPECT_EQ(row, "Z" + std::string(77, '-') + "ab");
    EXPECT_EQ(r.out, std::string(78, '-') + "abcdef\rZ");
}

// Standard output is not a terminal here: every byte is kept as written,
// carriage returns included, and closegraph adds no erase sequence.
TEST(Console, StandardOutputGetsExactlyTheBytes) {
    Result r = pc::headless::run(
        [] {
            open_graphics();
            pc::cout << "Player " << 3 << " wins!"
                     << "    "
                     << "\r";
            pc::closegraph();
            pc::cout << "Thank you for playing!";
            pc::exit(0);
        },
        Script{});
    EXPECT_EQ(r.out, "Player 3 wins!    \rThank you for playing!");
}

TEST(Console, WithoutGraphicsOnlyStandardOutputIsWritten) {
    Result r = pc::headless::run([] { pc::cout << "plain text"; }, Script{});
    EXPECT_EQ(r.out, "plain text");
    const pc::Screen& s = pc::headless::last_screen();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < pc::kScreenWidth; ++x)
            ASSERT_EQ(s.at(x, y), pc::BLACK);
}

// After closegraph the line starts again at column 0 of a new, black screen.
TEST(Console, ReopenedGraphicsStartAtColumnZero) {
    EXPECT_EQ(status_after([] {
                  pc::cout << "first";
                  pc::closegraph();
                  open_graphics();
                  pc::cout << "ab";
              }),
              "ab" + std::string(78, ' '));
}

// Setting the mode again puts the cursor back at column 0 of the new screen.
TEST(Console, InitgraphStartsTheStatusLineAtColumnZero) {
    EXPECT_EQ(status_after([] {
                  pc::cout << "first";
                  open_graphics();
                  pc::cout << "ab";
              }),
              "ab" + std::string(78, ' '));
}

} // namespace
