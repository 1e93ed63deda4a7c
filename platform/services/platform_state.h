// Hooks into the services that backends and test runners need.
#pragma once

#include <cstdint>

namespace pc {

// Puts one key code into the type-ahead buffer (backends deliver a two-code
// key as two calls: 0, then the scan code).
void push_key(int code);
// Number of key codes waiting.
int keys_waiting();

// Asks the game to end: the routine given to on_quit runs at the next wait.
void request_quit();

// The logical clock in milliseconds since initgraph (or the last reset).
std::int64_t logical_ms();

// initgraph tells the console that a fresh screen is open: the status line
// starts again at column 0, the cursor's place after the mode is set.
void console_graphics_opened();

// closegraph tells the console that the graphics screen is gone: on a
// terminal the status line is cleared so that later text stands alone.
void console_graphics_closed();

// Presents the screen through the backend if it changed since the last
// present; the services call it whenever the program is about to block.
void present_if_dirty();

// Returns every service and the graphics layer to the state of a freshly
// started program: screen closed and black, graphics state and text state
// at their initial values, keyboard empty, logical clock at 0, speaker off,
// random state 1, console cursor at column 0, quit handler cleared.
void reset_platform();

}  // namespace pc
