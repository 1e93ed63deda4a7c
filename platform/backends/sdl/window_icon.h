// The window's icon: the program's own icon picture, made from the board at
// build time by tools/icons and compiled in.
#pragma once

#include <SDL.h>

namespace pc::sdl {

// Gives the window its icon; a picture that does not decode leaves SDL's.
void set_window_icon(SDL_Window* window);

} // namespace pc::sdl
