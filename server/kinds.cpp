#include "server/kinds.h"

#include "game/key_waits.h"

namespace rooms {

const char* kind_name(int kind) {
    if (kind < 0 || kind > static_cast<int>(quill::kLastKeyWait)) return "none";
    return quill::kind_name(static_cast<quill::KeyWait>(kind));
}

// q ends the game at a turn's key waits (the game's qt); the opening
// screens take it as any other key.
bool quits_at(int kind) {
    const auto k = static_cast<quill::KeyWait>(kind);
    return k != quill::KeyWait::none && k != quill::KeyWait::title &&
           k != quill::KeyWait::instructions;
}

} // namespace rooms
