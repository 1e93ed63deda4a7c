// The game's window: full-screen or a resizable window, the 640 x 480
// picture scaled into it with its 4:3 shape kept and every pixel the same
// size (scale.h).
#pragma once

#include <string>

namespace pc::sdl {

bool window_open();
// The window's title ("Quillmarsh Race", or in a room what room.h says),
// kept for a window opened later.
void set_window_title(const std::string& text);
// SDL's dummy and offscreen drivers: no input can come, only signals.
bool driver_without_events();
// A window another program made larger than the display is made to fit it.
void keep_window_bounded();
// Shows the last presented picture again (the window was exposed or resized).
void redraw();
// The renderer lost what it drew into its textures (some GPU renderers do):
// the picture is enlarged afresh from the one kept in memory, and shown.
void textures_lost();
// Alt+Enter: full-screen to a window at the largest whole multiple of
// 640 x 480 that fits the desktop's usable area with its frame, and back.
void toggle_fullscreen();

} // namespace pc::sdl
