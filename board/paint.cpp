// Painting during play: the moving piece, the cell it leaves, the card dots.
// The screen is the only record of where pieces stand.
#include "board/board.h"
#include "game/game.h"
#include "game/services.h"

namespace quill {

namespace {

struct Dot {
    int x, y;           // centre, from the drawing origin
    int seed_x, seed_y; // inside the disc, and inside its cell's piece square
};

constexpr Dot kDots[8] = {
    {171, 425, 172, 422}, // cell 3
    {521, 327, 520, 327}, // cell 12
    {324, 325, 327, 328}, // cell 16
    {74, 275, 77, 274},   // cell 22
    {176, 224, 173, 226}, // cell 25
    {324, 223, 320, 224}, // cell 28
    {378, 128, 378, 129}, // cell 33
    {176, 76, 175, 79},   // cell 38
};

} // namespace

void draw_piece() {
    setcolor(c[x]);
    setfillstyle(pc::SOLID_FILL, c[x]);
    bar(xx[pl[x]] - 5, yy[pl[x]] - 5, xx[pl[x]] + 5, yy[pl[x]] + 5);
}

// The die value names the colour, so a cell left behind shows the roll.
void paint_cell() {
    setfillstyle(pc::SOLID_FILL, n);
    bar(xx[pl[x]] - 25, yy[pl[x]] - 25, xx[pl[x]] + 25, yy[pl[x]] + 25);
}

// Black hatch on black: each dot is a solid black disc, painted over any
// piece beneath it. A seed already black (player 2's piece) fills nothing.
void draw_dots() {
    setcolor(pc::BLACK);
    setfillstyle(pc::HATCH_FILL, pc::BLACK);
    for (const Dot& d : kDots)
        circle(vx + d.x, vy + d.y, 7);
    setfillstyle(pc::HATCH_FILL, pc::BLACK);
    for (const Dot& d : kDots)
        floodfill(vx + d.seed_x, vy + d.seed_y, pc::BLACK);
    setcolor(pc::WHITE);
}

} // namespace quill
