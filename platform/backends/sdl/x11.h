// What SDL does not say about a window on an X server: whether a window
// manager runs (one that goes full-screen for us), and whether another
// program has destroyed the window (xdotool windowclose, xkill -id), which
// ends the game as a closed window does; and what SDL does not tell it, the
// title in UTF-8. Elsewhere these calls do nothing.
#pragma once

#include <SDL.h>

#include <string>

namespace pc::sdl {

// Before SDL_InitSubSystem(SDL_INIT_VIDEO).
void catch_x11_errors();

// Watches the game's window: once another program destroys it (its
// DestroyNotify, or an X error about it) the game is asked to end, and the X
// errors of what SDL still does to the window are ignored instead of ending
// the program (Xlib's default).
void watch_x11_window(SDL_Window* window);
void stop_watching_x11_window(); // just before SDL_DestroyWindow
bool x11_window_gone();

// On an X server: whether a window manager owns the screen of the window.
// Without one, a window that asks for full screen keeps its size.
bool x11_without_window_manager(SDL_Window* window);

// The window's title in UTF-8 as window managers read it (_NET_WM_NAME, and
// WM_NAME where it is not plain ASCII): SDL sets WM_NAME in the locale's
// encoding, which in the C locale a program runs in is none, and leaves
// _NET_WM_NAME out when Xlib cannot convert the text there.
void name_x11_window(SDL_Window* window, const std::string& utf8);

} // namespace pc::sdl
