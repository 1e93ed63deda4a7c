// The effects of the cell a piece has reached: short-cuts, cards, the win.
#include "board/board.h"
#include "game/game.h"
#include "game/services.h"
#include "game/tunes.h"

namespace quill {

namespace {

// What each card (kCardMessages, in the same order) does: cells forward,
// or back when negative.
constexpr int kCardMoves[7] = {-2, 3, -1, 2, -2, 4, -1};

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
    ask(KeyWait::draw_card, kCardPrompt);
    qt();
    const int card = random(7);
    ask(KeyWait::card, kCardMessages[card]);
    play(kCardMoves[card] > 0 ? advance_warble : setback_slide);
    qt();
    paint_cell();
    pl[x] += kCardMoves[card];
    draw_piece();
}

void win() {
    ask(KeyWait::win, kWinMessage, x);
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
        ask(KeyWait::shortcut, kShortcutMessages[0], x);
        take_shortcut(15);
    }
    if (pl[x] == 20) {
        ask(KeyWait::shortcut, kShortcutMessages[1], x);
        take_shortcut(26);
    }
    if (pl[x] == 34) {
        ask(KeyWait::shortcut, kShortcutMessages[2], x);
        take_shortcut(39);
    }
    if (card_cell()) draw_card();
    if (pl[x] > 40) win();
}

} // namespace quill
