// The opening screens.
#pragma once

namespace quill {

void intro(); // title screen with the player-count question
void inst();  // instructions screen; waits for a key

} // namespace quill
