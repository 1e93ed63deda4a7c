// The game's state: a handful of globals that live for the whole run.
#include <algorithm>
#include <iterator>

#include "board/board.h"
#include "game/game.h"

namespace quill {

std::int16_t pl[5];
std::int16_t x;
std::int16_t n;
signed char p;
std::int16_t g;

void reset_globals() {
    std::fill(std::begin(pl), std::end(pl), 0);
    x = 0;
    n = 0;
    p = 0;
    g = 0;
    std::fill(std::begin(xx), std::end(xx), 0);
    std::fill(std::begin(yy), std::end(yy), 0);
    std::fill(std::begin(c), std::end(c), 0);
    vx = 0;
    vy = 0;
}

} // namespace quill
