// The speaker on the desktop, whichever audio driver plays it: the stream
// (platform/speaker), resting in silence, trying a lost output again, and
// the output's clock that delays follow while a sequence sounds. The
// driver's thread renders the stream; the game thread changes it under the
// driver's lock.
#include "platform/backends/sdl/audio.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "game/key_waits.h"
#include "platform/backend.h"
#include "platform/backends/sdl/audio_driver.h"
#include "platform/speaker/stream.h"

namespace pc::sdl {
namespace {

using audio::Driver;
using speaker::kSamplesPerMs;

// About 11 ms: a key's sound waits at most this for its buffer. Whatever
// the device grants instead is what the stream plans by.
constexpr int kAskSamples = 512;
// An output refused or lost is tried again at most this often.
constexpr std::int64_t kRetryMs = 1000;
// Silence rendered after the last sound before the output closes: it pushes
// the sound through the sound server's own buffers to the speakers.
constexpr int kPlayOutMs = 150;
// Longer than this past the expected end, a stuck output is given up on.
constexpr int kPlayOutSlackMs = 500;

const Driver* driver = nullptr; // chosen at open_audio, until close_audio
bool playing = false;           // an output is open (false while resting)
bool refused = false;           // the last opening failed or the output went away
std::int64_t tried_ms = 0;      // when an opening was last tried
int buffer = 0;                 // samples a buffer of the open output
speaker::Stream stream;
std::atomic<bool> asked{false}; // to end, from outside (end_asked)

std::int64_t micros_now() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void render(std::int16_t* out, std::size_t count) {
    stream.render(out, count, micros_now());
}

std::size_t render_ahead(std::int16_t* out, std::size_t count) {
    return stream.render_ahead(out, count);
}

// Under the driver's lock: a change placed goes out at once to an output
// that takes samples ahead, and the clock read from such an output is
// where it is now.
void placed() {
    if (driver->push != nullptr) driver->push();
}
void follow() {
    if (driver->beyond != nullptr) stream.follow(driver->beyond(), micros_now());
}

// A reading of the stream, taken under the driver's lock.
template <typename F>
auto locked(F read) {
    driver->lock();
    const auto value = read();
    driver->unlock();
    return value;
}

// A tone after a silence (a tune's start, or a tone after a rest) is held
// while the game runs through what follows (its delays end at once) until
// it has made kRunAheadMs of changes, or waits out a silence, or waits for
// a key; then they go out together: pinned where the output is when they
// start a sequence, and where the sequence they continue puts them when
// tunes follow one another. Placed one by one, a first tone was held on
// whenever the game thread was not back in time to place the change that
// ends it: it presents the screen at a tune's first delay, and on a busy
// machine the X server may take longer than a first tone lasts to let it
// go on. Held, a tune starts that much later when it starts a sequence, in
// time when it continues one, and keeps every length; and its sound starts
// with the picture it goes with.
struct Held {
    std::int64_t logical_ms = 0;
    std::uint32_t divisor = 0;
};
std::array<Held, 64> held;
std::size_t holding = 0;
std::uint32_t last_divisor = 0; // of the last change, held or placed

void place_held() {
    if (holding == 0) return;
    locked([] {
        for (std::size_t i = 0; i < holding; ++i)
            stream.change(held[i].logical_ms, held[i].divisor);
        placed();
        return 0;
    });
    holding = 0;
}

void hold(std::int64_t logical_ms, std::uint32_t divisor) {
    held[holding++] = {logical_ms, divisor};
    if (holding == held.size()) place_held();
}

// The game may go on at once from a delay ending at logical_ms: the tune's
// start is still held and a tone sounds there.
bool runs_through(std::int64_t logical_ms) {
    return holding > 0 && held[holding - 1].divisor != 0 &&
           logical_ms - held[0].logical_ms < speaker::kRunAheadMs;
}

// A new output starts a new stream, silent with nothing queued (a lost
// output's changes are not played late), its clock from now.
bool open_output(const Driver& d) {
    stream = speaker::Stream{};
    last_divisor = 0; // a new stream starts silent
    const int granted = d.open(kAskSamples, render, render_ahead);
    if (granted <= 0) return false;
    driver = &d;
    buffer = granted;
    locked([] {
        stream = speaker::Stream(buffer);
        stream.start_clock(micros_now());
        return 0;
    });
    playing = true;
    return true;
}

void close_output() {
    holding = 0; // its output has gone
    driver->close();
    playing = false;
}

// Opens a resting output at once; one refused or lost, at most once a second.
bool wake() {
    const std::int64_t now = backend::monotonic_ms();
    if (refused && now - tried_ms < kRetryMs) return false;
    tried_ms = now;
    refused = !open_output(*driver);
    return !refused;
}

const Driver* named(const char* name) {
    for (const Driver* const* d = audio::kDrivers; *d != nullptr; ++d)
        if (std::strcmp((*d)->name, name) == 0) return *d;
    std::fprintf(stderr, "quillmarsh: no audio driver \"%s\"; trying each in turn\n", name);
    return nullptr;
}

std::int64_t ms_of(std::int64_t samples) {
    return (samples + kSamplesPerMs - 1) / kSamplesPerMs;
}

// Waits until the stream has rendered everything scheduled and kPlayOutMs of
// silence after it, or gives up a while after that should have happened.
void play_out() {
    const auto left = [] {
        follow();
        return stream.samples_until_heard(kPlayOutMs * kSamplesPerMs);
    };
    const std::int64_t give_up = backend::monotonic_ms() + ms_of(locked(left)) + kPlayOutSlackMs;
    while (!driver->lost() && locked(left) > 0 && backend::monotonic_ms() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The sound scheduled ahead is heard to its end only when the game ends on
// its own after the win (its key answering the win's wait); a signal, the
// window closed or q at a turn's wait ends the game where it is, and its
// sound with it.
bool plays_out() {
    return !asked && pc::current_key_wait().kind == static_cast<int>(quill::KeyWait::win);
}

} // namespace

void end_asked() {
    asked = true;
}

void open_audio() {
    if (driver != nullptr) return;
    const char* name = std::getenv("QUILL_AUDIO_DRIVER");
    const Driver* chosen = name != nullptr && *name != '\0' ? named(name) : nullptr;
    // A player who named one of SDL's outputs (SDL_AUDIODRIVER=disk...) gets it.
    if (chosen == nullptr && std::getenv("SDL_AUDIODRIVER") != nullptr) chosen = &audio::sdl_driver;
    tried_ms = backend::monotonic_ms();
    if (chosen != nullptr) {
        driver = chosen;
        refused = !open_output(*chosen);
        return;
    }
    for (const Driver* const* d = audio::kDrivers; *d != nullptr; ++d)
        if (open_output(**d)) return;
    driver = audio::kDrivers[0]; // none opened: the first is tried again
    refused = true;
}

void close_audio() {
    if (driver == nullptr) return;
    if (playing) {
        if (plays_out()) {
            place_held();
        } else {
            holding = 0;
            locked([] {
                stream.cut();
                if (driver->drop != nullptr) driver->drop();
                return 0;
            });
        }
        play_out(); // and kPlayOutMs of silence, through the server's buffers
        close_output();
    }
    driver->end();
    driver = nullptr;
}

std::int64_t audio_rest_deadline_ms() {
    if (!playing) return backend::kForever;
    if (driver->lost()) return backend::monotonic_ms(); // closed at once
    const std::int64_t left = locked([] {
        follow();
        return stream.samples_until_rest();
    });
    if (left == speaker::kNever) return backend::kForever;
    // Not sooner than a buffer: an output that has stopped rendering for a
    // moment must not make the key wait spin.
    return backend::monotonic_ms() + std::max(ms_of(left), ms_of(buffer));
}

void rest_audio_if_due() {
    if (!playing) return;
    place_held(); // the game waits: the tune goes out
    if (driver->lost()) {
        close_output();
        refused = true;
    } else if (locked([] {
                   follow();
                   return stream.samples_until_rest();
               }) == 0) {
        close_output();
    }
}

} // namespace pc::sdl

namespace pc::backend {

void speaker(std::int64_t logical_ms, std::uint32_t divisor) {
    using namespace sdl;
    if (driver == nullptr) return;
    if (playing && driver->lost()) { // gone mid-game: tried again now, then once a second
        close_output();
        refused = true;
        tried_ms = monotonic_ms() - kRetryMs;
    }
    if (!playing && !wake()) return; // silent for now, timing kept
    const bool after_silence = divisor != 0 && last_divisor == 0;
    last_divisor = divisor;
    if (holding > 0 || after_silence) {
        hold(logical_ms, divisor);
        return;
    }
    locked([&] {
        stream.change(logical_ms, divisor);
        placed();
        return 0;
    });
}

std::int64_t speaker_due_ms(std::int64_t logical_ms, std::int64_t own) {
    using namespace sdl;
    if (!playing) return own;
    if (runs_through(logical_ms)) return monotonic_ms();
    place_held(); // the tune starts where the output is
    const std::int64_t us = locked([&] {
        follow();
        return stream.due_us(logical_ms);
    });
    if (us == speaker::kNever) return own;
    return us >= 0 ? us / 1000 : -((-us + 999) / 1000); // rounded down: sooner is safe
}

} // namespace pc::backend
