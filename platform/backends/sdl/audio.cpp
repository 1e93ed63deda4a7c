// The speaker through SDL audio: a thin driver over the speaker's stream.
// The callback thread renders it; the game thread queues its changes under
// the device lock, rests the device in silence and reopens it for a tone.
#include "platform/backends/sdl/audio.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "platform/backend.h"
#include "platform/speaker/stream.h"

namespace pc::sdl {
namespace {

using speaker::kSamplesPerMs;

// About 43 ms: room for the audio thread to be late under load without the
// sound server running dry; the schedule lands each change on its sample
// whatever the buffer size.
constexpr int kBufferSamples = 2048;
constexpr int kBufferMs = kBufferSamples / kSamplesPerMs;
// Silence rendered after the last sound before the device closes: it pushes
// the sound through the sound server's own buffers to the speakers.
constexpr int kPlayOutMs = 150;
// Longer than this past the expected end, a stuck device is given up on.
constexpr int kPlayOutSlackMs = 500;

bool available = false;       // the audio subsystem is up and a device opened once
SDL_AudioDeviceID device = 0; // 0 while resting
speaker::Stream stream;

void fill(void* /*user*/, Uint8* stream_bytes, int bytes) {
    stream.render(reinterpret_cast<std::int16_t*>(stream_bytes),
                  static_cast<std::size_t>(bytes) / sizeof(std::int16_t));
}

// Opened paused: the caller starts it once the stream is ready.
bool open_device() {
    SDL_AudioSpec want{};
    want.freq = speaker::kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferSamples;
    want.callback = fill;
    SDL_AudioSpec have{};
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0); // SDL converts if it must
    return device != 0;
}

void close_device() {
    SDL_CloseAudioDevice(device);
    device = 0;
}

// A reading of the stream, taken under the device lock.
template <typename F>
auto locked(F read) {
    SDL_LockAudioDevice(device);
    const auto value = read();
    SDL_UnlockAudioDevice(device);
    return value;
}

std::int64_t ms_of(std::int64_t samples) {
    return (samples + kSamplesPerMs - 1) / kSamplesPerMs;
}

std::int64_t micros_now() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Reopens a resting device. The stream skips the time the opening took, so
// a tone placed now still starts one latency from now.
bool wake() {
    const std::int64_t started = micros_now();
    if (!open_device()) return false;
    stream.skip((micros_now() - started) * kSamplesPerMs / 1000);
    return true;
}

// Waits until the stream has rendered everything scheduled and kPlayOutMs of
// silence after it, or gives up a while after that should have happened.
void play_out() {
    const std::int64_t left =
        locked([] { return stream.samples_until_heard(kPlayOutMs * kSamplesPerMs); });
    const std::int64_t give_up = backend::monotonic_ms() + ms_of(left) + kPlayOutSlackMs;
    while (locked([] { return stream.samples_until_heard(kPlayOutMs * kSamplesPerMs); }) > 0 &&
           backend::monotonic_ms() < give_up) {
        SDL_Delay(5);
    }
}

} // namespace

void open_audio() {
    if (available || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    stream = speaker::Stream{};
    if (!open_device()) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    available = true;
    SDL_PauseAudioDevice(device, 0);
}

void close_audio() {
    if (!available) return;
    if (device != 0) {
        play_out();
        close_device();
    }
    available = false;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::int64_t audio_rest_deadline_ms() {
    if (device == 0) return backend::kForever;
    const std::int64_t left = locked([] { return stream.samples_until_rest(); });
    if (left == speaker::kNever) return backend::kForever;
    // Not sooner than a buffer: a device that has stopped rendering for a
    // moment must not make the key wait spin.
    return backend::monotonic_ms() + std::max<std::int64_t>(ms_of(left), kBufferMs);
}

void rest_audio_if_due() {
    if (device != 0 && locked([] { return stream.samples_until_rest(); }) == 0) close_device();
}

} // namespace pc::sdl

namespace pc::backend {

void speaker(std::int64_t logical_ms, std::uint32_t divisor) {
    using namespace sdl;
    if (!available) return;
    const bool waking = device == 0;
    if (waking && !wake()) { // the device went away: silent from now on, timing kept
        available = false;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    SDL_LockAudioDevice(device);
    stream.change(logical_ms, divisor);
    SDL_UnlockAudioDevice(device);
    if (waking) SDL_PauseAudioDevice(device, 0);
}

} // namespace pc::backend
