// The seat tokens this desktop holds, as the page keeps them in its
// storage: one file per room under $XDG_STATE_HOME/quillmarsh/rooms/, named
// by the room's code and readable by this user only, so that a window
// closed mid-game and opened again on the same link comes back to its
// seats. A token unused for a week is forgotten (a room lasts a day idle).
#pragma once

#include <string>

namespace pc::sdl {

// The token kept for the room, or "".
std::string kept_token(const std::string& room);
// Keeps it (and touches it, as in use); says on stderr once if it cannot.
void keep_token(const std::string& room, const std::string& token);
void forget_token(const std::string& room);

} // namespace pc::sdl
