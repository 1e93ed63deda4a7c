// The game flow: its entry, the key wait, the square effects and its state.
#pragma once

#include <cstdint>

#include "game/key_waits.h"

namespace quill {

// Game state; zero when the program starts.
extern std::int16_t pl[5]; // cell of each player's piece, 1-4
extern std::int16_t x;     // the player whose turn it is
extern std::int16_t n;     // this turn's die value
extern signed char p;      // the player-count key, '2' to '4'
extern std::int16_t g;     // the last key read by qt

void main(); // never returns: the game ends through exit
void qt();   // waits for a key; q or Q ends the game
// Writes a key wait's message on the status line (number: the player or the
// die) and names the wait, for player x, whose keys are read next.
void ask(KeyWait kind, const Message& message, int number = 0);
void chk(); // short-cuts, cards and the win for player x
void bye(); // closes graphics, says farewell, exit(0)

// Zeroes every global of the game and the board, as at program start, so
// that one process can run many games.
void reset_globals();

} // namespace quill
