// The board: cell table, piece colours, drawing origin, painting during play
// and the picture of the whole board.
#pragma once

#include <cstdint>

namespace quill {

extern std::int16_t xx[50], yy[50]; // cell centres, 1-41
extern std::int16_t c[6];           // piece colour of each player, 1-4
extern std::int16_t vx, vy;         // drawing origin, always (0,0)

void df();         // fills xx, yy and c
void draw_piece(); // player x's piece at cell pl[x]
void paint_cell(); // the box of cell pl[x] in colour n
void draw_dots();  // the eight card dots
void drsc();       // the whole board picture

} // namespace quill
