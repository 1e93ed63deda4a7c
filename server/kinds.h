// What the server needs of the key waits' kinds.
#pragma once

namespace rooms {

// The kind's name as the protocol gives it.
const char* kind_name(int kind);

// True where q ends the game: the key waits of a turn.
bool quits_at(int kind);

} // namespace rooms
