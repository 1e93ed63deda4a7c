// The one seam between the shared services and the outside world. Each
// executable links exactly one backend (headless, sdl or web) that defines
// these functions; everything with meaning stays in the shared services.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/graphics/screen.h"

namespace pc::backend {

constexpr std::int64_t kForever = INT64_MAX;

// Opens the display; on failure fills why and returns false.
bool open_display(std::string& why);
void close_display();

// Shows a finished screen. Called when the game blocks, only if it changed.
void present(const Screen& screen);

// Blocks until the monotonic clock reaches deadline_ms (kForever: no
// deadline) or an input event arrives. Keys go into the keyboard buffer
// with pc::push_key, a request to end with pc::request_quit. May return
// early; callers loop.
void wait_input(std::int64_t deadline_ms);

// Sets the speaker at logical time logical_ms: a divisor of the timer
// (platform/speaker/timer.h), or 0 for silence.
void speaker(std::int64_t logical_ms, std::uint32_t divisor);

// Seconds since 1970, and a monotonic clock in milliseconds.
std::int64_t wall_seconds();
std::int64_t monotonic_ms();

// The process's standard output.
void write_stdout(const char* bytes, std::size_t count);
void flush_stdout();
bool stdout_is_terminal();

// Ends the program with this status (the headless backend hands control
// back to its runner instead).
[[noreturn]] void terminate(int status);

}  // namespace pc::backend
