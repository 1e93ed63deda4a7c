// The effects of the cell a piece has reached: short-cuts, cards, the win.
#include "board/board.h"
#include "game/game.h"
#include "game/services.h"
#include "game/tunes.h"

namespace quill {

namespace {

struct Card {
    const char* text; // the message, padded and ended with a carriage return
    int move;         // cells forward, or back when negative
};

// clang-format off
constexpr Card kCards[7] = {
    {"Mudslide! Go back 2."  // then 39 spaces
     "                                       \r", -2},
    {"Clear stretch of road ahead! Advance 3."  // then 20 spaces
     "                    \r", 3},
    {"Ferocious bear in the road! Retreat 1."  // then 22 spaces
     "                      \r", -1},
    {"You feel energetic today! Run an extra 2 spaces."  // then 9 spaces
     "         \r", 2},
    {"Tree stump across the road! Detour back 2."  // then 14 spaces
     "              \r", -2},
    {"Get chased by wolves! Run ahead 4."  // then 22 spaces
     "                      \r", 4},
    {"Boulders block the road. Go back 1."  // then 23 spaces
     "                       \r", -1},
};
// clang-format on

// The eight cells with a black dot.
bool card_cell() {
    for (int cell : {3, 12, 16, 22, 25, 28, 33, 38})
        if (pl[x] == cell) return true;
    return false;
}

// The short-cut's message is already on the status line.
void take_shortcut(int to) {
    play(shortcut_chime);
    qt();
    paint_cell();
    pl[x] = to;
    draw_piece();
}

void draw_card() {
    cout << "Press any key to draw a card!"
         << "                               \r"; // 31 spaces
    qt();
    const Card& card = kCards[random(7)];
    cout << card.text;
    play(card.move > 0 ? advance_warble : setback_slide);
    qt();
    paint_cell();
    pl[x] += card.move;
    draw_piece();
}

void win() {
    cout << "Player " << x << " wins!"
         << "                            \r"; // 28 spaces
    play(win_fanfare);
    while (getch() == 0)
        delay(10); // any key, q included
    bye();
}

} // namespace

// Each test reads pl[x] as the one before left it. A card is the last move
// of the turn: the cell it reaches is tested only for the win.
void chk() {
    if (pl[x] == 7) {
        cout << "Player " << x << " finds a bridge across the river!"
             << "          \r"; // 10 spaces
        take_shortcut(15);
    }
    if (pl[x] == 20) {
        cout << "Player " << x << " finds a backwoods trail!"
             << "                \r"; // 16 spaces
        take_shortcut(26);
    }
    if (pl[x] == 34) {
        cout << "Player " << x << " takes a short-cut!"
             << "                       \r"; // 23 spaces
        take_shortcut(39);
    }
    if (card_cell()) draw_card();
    if (pl[x] > 40) win();
}

} // namespace quill
