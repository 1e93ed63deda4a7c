// An audio driver of the desktop: one audio API that opens an output and
// renders the speaker's samples from its own thread. Everything with
// meaning (the stream, its schedule, resting, retrying, the clock the game
// follows) stays in audio.cpp, so a new audio API is one file defining one
// Driver, and a line in the table (audio_drivers.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::sdl::audio {

// What an output calls from its own thread for its next count samples:
// 16-bit mono at speaker::kSampleRate.
using Render = void (*)(std::int16_t* out, std::size_t count);
// What an output that takes samples ahead of its requests calls, under its
// lock, for up to count samples already final (every change before them
// placed). Returns how many it rendered: 0 when none are.
using RenderAhead = std::size_t (*)(std::int16_t* out, std::size_t count);

struct Driver {
    const char* name; // as QUILL_AUDIO_DRIVER names it
    // Opens an output asking for buffers of `samples`, and starts it: from
    // now on it calls render. Returns the samples a buffer it granted (the
    // real buffering, which the stream plans by), or 0 when there is no
    // output now (the caller tries again later).
    int (*open)(int samples, Render render, RenderAhead ahead);
    // Stops and closes the output: render is not called once this returns.
    void (*close)();
    // Closes the output if open and lets the audio API go: the program ends.
    void (*end)();
    // Hold render off while the game thread reads or changes the stream.
    void (*lock)();
    void (*unlock)();
    // The open output has gone away (its sound server stopped, the device
    // was unplugged): it renders no more and must be closed.
    bool (*lost)();
    // For an output that takes samples ahead of its requests (nullptr for
    // one that only asks), each called under the lock:
    // push: takes every final sample now (after each change is placed);
    void (*push)();
    // beyond: the samples it holds beyond its usual buffering, by its own
    // clock (what it holds ahead of what it has played);
    std::int64_t (*beyond)();
    // drop: lets go of everything it holds not yet played (the sound cut).
    void (*drop)();
};

// Makes the calling thread (a driver's, before it first renders) run before
// ordinary threads: real-time where the system allows it, through
// RealtimeKit for a desktop user, otherwise at the best nice level it may.
// Once per thread; failing quietly.
void make_time_critical();

// In order of preference, ending with nullptr.
extern const Driver* const kDrivers[];

extern const Driver pulse_driver; // a PulseAudio (or PipeWire) server, with small requests
extern const Driver sdl_driver;   // SDL audio, through whatever SDL picks
extern const Driver null_driver;  // no output: the game plays silently, its timing kept

} // namespace pc::sdl::audio
