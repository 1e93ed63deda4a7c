// The river's two banks: chains of points joined by straight lines. Between
// them, with the top and bottom rows of the screen, they enclose the river.
#pragma once

#include <cstdint>

namespace quill {

extern const std::int16_t lbank[100][2]; // left bank, top to bottom
extern const std::int16_t rbank[94][2];  // right bank, top to bottom

} // namespace quill
