// The process around the game: its standard descriptors, and the signals
// that ask it to end (SIGINT, SIGTERM), which end the game as q does.
#pragma once

namespace pc::sdl {

// While SDL's video runs on a driver with an event wait of its own, SDL's
// handlers turn the signals into SDL_QUIT events that wake that wait; the
// handler of this file asks the game to end directly and wakes
// signal_wait_fd. This file's handler is in place from the process's start.
void begin_video_init(); // before SDL_InitSubSystem(SDL_INIT_VIDEO): SDL may take them
void end_video_init(bool sdl_keeps_signals);
void take_signals_back(); // before SDL_QuitSubSystem(SDL_INIT_VIDEO)

// Readable once a signal came to this file's handler (read it empty with
// clear_signal_wait_fd); -1 if no pipe could be made.
int signal_wait_fd();
void clear_signal_wait_fd();

// How many signals came to this file's handler since the process started.
int signals_taken();

// Makes the calling thread (the game's) run before ordinary threads when it
// wakes, where the system allows it; quietly otherwise (game_thread.cpp).
void make_game_thread_prompt();

} // namespace pc::sdl
