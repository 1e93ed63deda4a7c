// Each room's game runs headless in a process of its own, started from a
// small process forked before the server does anything else (so every game
// shares its pages and nothing the server later touches). The game's
// globals and the platform's state exist once per process and the game
// blocks in its key waits: a process keeps each game apart and lets it block.
//
// The server writes a key (its one or two codes) to a game's socket; the game
// answers with the key wait it reached next, or that it ended.
#pragma once

#include <cstdint>

namespace rooms {

// Where a room's game is: the key wait it blocks in, or its end.
struct GameReport {
    std::int32_t kind = 0;   // quill::KeyWait
    std::int32_t player = 0; // 0 at the title and the instructions
    std::int64_t number = 0; // 0 for the title, +1 per key wait
    std::int32_t ended = 0;  // 1: the game ended, with status
    std::int32_t status = 0;
};

// Forks the process that starts games. Call first in main, before any
// thread or sizeable allocation; the server's later memory is not shared.
void start_game_spawner();

// A connected stream socket to a new game seeded with `seed` (what time()
// answers in it); -1 if none could be started.
int spawn_game(std::int64_t seed);

// One key's codes to a game, as its socket carries them.
struct KeyBytes {
    unsigned char count;
    unsigned char codes[2];
};

} // namespace rooms
