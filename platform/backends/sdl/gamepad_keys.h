// What a game controller's button means at each kind of key wait: the key
// code a player would type there, as the page's buttons give it.
#pragma once

namespace pc::sdl {

// The key code for an SDL_GameControllerButton pressed at a key wait of
// this kind (quill::KeyWait), or -1 when the button means nothing there, as
// the key waits' table (game/key_waits.h) says:
//   - at the title, A, B and X choose 2, 3 and 4 players;
//   - elsewhere A (the south button) is the large button: a space;
//   - Back is Quit (q), only where q ends the game: a turn's key waits
//     and the win's, never the title or the instructions.
int gamepad_key(int button, int kind);

} // namespace pc::sdl
