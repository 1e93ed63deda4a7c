// The 8 x 8 fill patterns and the painting of a row of pixels with one.
#pragma once

#include <array>
#include <cstdint>

#include "platform/graphics/screen.h"

namespace pc {

// Row r of the tile is byte r; the leftmost pixel is the top bit. A pattern
// sits on the screen's own grid (column x & 7, row y & 7) so that fills
// painted next to one another join without seams.
using Pattern = std::array<std::uint8_t, 8>;

bool is_fill_style(int style);

// The pattern of a style (EMPTY_FILL .. CLOSE_DOT_FILL); solid for any other.
const Pattern& fill_pattern(int style);

inline bool pattern_bit(const Pattern& pattern, int x, int y) {
    return (pattern[y & 7] >> (7 - (x & 7))) & 1;
}

// Paints pixels x0..x1 (inclusive, on screen) of row y: 1-bits in colour,
// 0-bits in colour 0.
void paint_span(Screen& screen, int y, int x0, int x1, const Pattern& pattern, int colour);

} // namespace pc
