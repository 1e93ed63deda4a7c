#include "server/key_wait.h"

#include "platform/backend.h"

namespace rooms {

// The game names each key wait before it reads its keys.
GameReport current_wait() {
    const pc::KeyWaitInfo w = pc::current_key_wait();
    GameReport r;
    r.kind = w.kind;
    r.player = w.player;
    r.number = w.number;
    return r;
}

} // namespace rooms
