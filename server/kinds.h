// What the server needs of the key waits' kinds (game/key_waits.h).
#pragma once

namespace rooms {

// The kind's name as the protocol gives it; "none" for a number that names
// no kind.
const char* kind_name(int kind);

// True where q ends the game (the host's Quit is taken there only).
bool quits_at(int kind);

} // namespace rooms
