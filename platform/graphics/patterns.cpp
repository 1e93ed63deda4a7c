// Our fill patterns. Diagonals run through the tile's corners so that they
// continue unbroken from one tile to the next.
#include "platform/graphics/patterns.h"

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

// The eight colours of one pattern row, laid out as they appear in memory.
std::uint64_t row_colours(std::uint8_t bits, int colour) {
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = ((bits >> (7 - i)) & 1) != 0 ? static_cast<std::uint8_t>(colour & 15) : 0;
    }
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    return word;
}

} // namespace

bool is_fill_style(int style) {
    return style >= 0 && style < kStyles;
}

const Pattern& fill_pattern(int style) {
    return kPatterns[is_fill_style(style) ? style : SOLID_FILL];
}

// Rows start on a multiple of eight, so whole tiles are stored eight bytes
// at a time; only the ragged ends go pixel by pixel.
void paint_span(Screen& screen, int y, int x0, int x1, const Pattern& pattern, int colour) {
    std::uint8_t* row = screen.pixels.data() + y * kScreenWidth;
    std::uint64_t word = row_colours(pattern[y & 7], colour);
    std::uint8_t bytes[8];
    std::memcpy(bytes, &word, 8);
    int x = x0;
    for (; x <= x1 && (x & 7) != 0; ++x) {
        row[x] = bytes[x & 7];
    }
    for (; x + 7 <= x1; x += 8) {
        std::memcpy(row + x, &word, 8);
    }
    for (; x <= x1; ++x) {
        row[x] = bytes[x & 7];
    }
    screen.dirty = true;
}

} // namespace pc
