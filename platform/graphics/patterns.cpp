// Our fill patterns. Diagonals run through the tile's corners so that they
// continue unbroken from one tile to the next.
#include "platform/graphics/patterns.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {

// clang-format off
constexpr Pattern kPatterns[] = {
    // EMPTY_FILL: background only.
    {0, 0, 0, 0, 0, 0, 0, 0},
    // SOLID_FILL
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    // LINE_FILL: thin horizontal lines every four rows.
    {0xFF, 0, 0, 0, 0xFF, 0, 0, 0},
    // LTSLASH_FILL: thin / lines every four pixels.
    {0b00010001, 0b00100010, 0b01000100, 0b10001000,
     0b00010001, 0b00100010, 0b01000100, 0b10001000},
    // SLASH_FILL: / lines three pixels wide every eight.
    {0b11100000, 0b11000001, 0b10000011, 0b00000111,
     0b00001110, 0b00011100, 0b00111000, 0b01110000},
    // BKSLASH_FILL: \ lines three pixels wide every eight.
    {0b11100000, 0b01110000, 0b00111000, 0b00011100,
     0b00001110, 0b00000111, 0b10000011, 0b11000001},
    // LTBKSLASH_FILL: thin \ lines every four pixels.
    {0b10001000, 0b01000100, 0b00100010, 0b00010001,
     0b10001000, 0b01000100, 0b00100010, 0b00010001},
    // HATCH_FILL: a square grid, eight pixels a side.
    {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
    // XHATCH_FILL: a diagonal grid of thin / and \ lines.
    {0b10000001, 0b01000010, 0b00100100, 0b00011000,
     0b00011000, 0b00100100, 0b01000010, 0b10000001},
    // INTERLEAVE_FILL: two-pixel dashes, each row shifted against the last.
    {0b11001100, 0b00110011, 0b11001100, 0b00110011,
     0b11001100, 0b00110011, 0b11001100, 0b00110011},
    // WIDE_DOT_FILL: sparse single dots, four apart, rows staggered.
    {0, 0b01000100, 0, 0, 0, 0b00010001, 0, 0},
    // CLOSE_DOT_FILL: a dot on every other pixel of every other row.
    {0b10101010, 0, 0b10101010, 0, 0b10101010, 0, 0b10101010, 0},
};
// clang-format on

constexpr int kStyles = sizeof kPatterns / sizeof kPatterns[0];

} // namespace

bool is_fill_style(int style) {
    return style >= 0 && style < kStyles;
}

const Pattern& fill_pattern(int style) {
    return kPatterns[is_fill_style(style) ? style : SOLID_FILL];
}

// Each row's first tile is copied onto the rest of it, doubling each time.
Brush::Brush(const Pattern& pattern, int colour) {
    const auto ink = static_cast<std::uint8_t>(colour & 15);
    for (int y = 0; y < 8; ++y) {
        std::uint8_t* row = rows_[y];
        for (int x = 0; x < 8; ++x) {
            row[x] = pattern_bit(pattern, x, y) ? ink : 0;
        }
        for (int done = 8; done < kScreenWidth; done *= 2) {
            std::memcpy(row + done, row,
                        static_cast<std::size_t>(std::min(done, kScreenWidth - done)));
        }
    }
}

void Brush::paint(Screen& screen, int y, int x0, int x1) const {
    std::memcpy(screen.pixels.data() + y * kScreenWidth + x0, rows_[y & 7] + x0,
                static_cast<std::size_t>(x1 - x0 + 1));
    screen.dirty = true;
}

} // namespace pc
