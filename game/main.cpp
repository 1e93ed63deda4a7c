// The program: the opening sequence, then turns for ever, players 1 to N.
#include "board/board.h"
#include "game/game.h"
#include "game/services.h"
#include "game/tunes.h"
#include "screens/screens.h"

namespace quill {

namespace {

// One turn of player x: roll, move, then the effect of the cell reached.
void turn() {
    play(turn_chime);
    draw_piece();
    ask(KeyWait::roll, kRollPrompt, x);
    qt();
    n = random(6) + 1;
    ask(KeyWait::move, kRollReport, n);
    qt();
    paint_cell();
    pl[x] += n;
    draw_piece();
    draw_dots();
    chk();
}

} // namespace

void main() {
    int gdriver = 0;
    int gmode;
    initgraph(&gdriver, &gmode, "");
    intro();
    // Only 2, 3 or 4 answers; p starts at 0, so at least one key is read.
    while (p < '2' || p > '4')
        p = getch();
    df();
    inst();
    drsc();
    randomize();
    pl[1] = 1;
    pl[2] = 1;
    pl[3] = 1;
    pl[4] = 1;
    x = 1;
    for (;;) {
        turn();
        x++;
        if (x > p - '0') x = 1;
    }
}

} // namespace quill
