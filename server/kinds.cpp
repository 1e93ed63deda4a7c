#include "server/kinds.h"

#include "game/key_waits.h"

namespace rooms {

const char* kind_name(int kind) {
    return quill::facts(kind).name;
}

bool quits_at(int kind) {
    return quill::facts(kind).q_ends_game;
}

} // namespace rooms
