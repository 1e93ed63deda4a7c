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

// A pattern in a colour, laid out as eight whole screen rows: painting a
// span copies the same piece of the matching row, 1-bits in the colour,
// 0-bits in colour 0.
class Brush {
  public:
    Brush(const Pattern& pattern, int colour);
    // Paints pixels x0..x1 (inclusive, on screen) of row y.
    void paint(Screen& screen, int y, int x0, int x1) const;

  private:
    std::uint8_t rows_[8][kScreenWidth];
};

} // namespace pc
