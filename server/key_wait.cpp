#include "server/key_wait.h"

#include "game/game.h"

namespace rooms {
namespace {

std::int64_t waits_seen = 0;

} // namespace

// Until the game names its key waits itself: the title while no player count
// is chosen, the instructions until the first turn, then player x's turn.
GameReport current_wait() {
    GameReport r;
    r.number = waits_seen++;
    const bool counted = quill::p >= '2' && quill::p <= '4';
    r.kind = !counted ? 1 : quill::x == 0 ? 2 : 3;
    r.player = counted ? quill::x : 0;
    return r;
}

} // namespace rooms
