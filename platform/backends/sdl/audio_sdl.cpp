// The SDL audio driver: an SDL audio device at the speaker's rate, mono,
// 16-bit, through whatever output SDL picks (PulseAudio, PipeWire, ALSA, its
// disk driver...). SDL's obtained buffer size is what the stream plans by.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/backends/sdl/audio_driver.h"
#include "platform/speaker/schedule.h"

namespace pc::sdl::audio {
namespace {

SDL_AudioDeviceID device = 0;
int device_samples = 0; // a buffer of the open device
Render renderer = nullptr;

// SDL makes its audio thread time-critical by nice level alone (real-time
// only through RealtimeKit, when asked): real-time where allowed, as ours.
void fill(void* /*user*/, Uint8* bytes, int count) {
    make_time_critical();
    renderer(reinterpret_cast<std::int16_t*>(bytes),
             static_cast<std::size_t>(count) / sizeof(std::int16_t));
}

// SDL's PulseAudio output gives the server only the one buffer, which runs
// dry on a busy machine below about 40 ms: there it asks for that much.
constexpr int kPulseSamples = 2048;

SDL_AudioDeviceID open_device(int samples) {
    if (std::strcmp(SDL_GetCurrentAudioDriver(), "pulseaudio") == 0)
        samples = std::max(samples, kPulseSamples);
    SDL_AudioSpec want{};
    want.freq = speaker::kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = static_cast<Uint16>(samples);
    want.callback = fill;
    SDL_AudioSpec have{};
    // The device's own buffer size, not one SDL would re-block to ours
    // (that would hide the real buffering); rate and format SDL converts.
    const SDL_AudioDeviceID id =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (id != 0) device_samples = have.samples;
    return id;
}

// A failed opening starts SDL's audio afresh and tries once more: SDL keeps
// its connection to a sound server, which is stale once that server has
// restarted.
int open(int samples, Render render, RenderAhead /*ahead*/) {
    renderer = render;
    for (int attempt = 0; attempt < 2 && device == 0; ++attempt) {
        if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
        device = open_device(samples);
        if (device == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (device == 0) return 0;
    SDL_PauseAudioDevice(device, 0);
    return device_samples;
}

bool lost() {
    return device != 0 && SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED;
}

void close() {
    if (device == 0) return;
    const bool gone = lost();
    SDL_CloseAudioDevice(device);
    device = 0;
    if (gone) SDL_QuitSubSystem(SDL_INIT_AUDIO); // the next opening connects afresh
}

void end() {
    close();
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void lock() {
    SDL_LockAudioDevice(device);
}

void unlock() {
    SDL_UnlockAudioDevice(device);
}

} // namespace

const Driver sdl_driver = {"sdl", open, close, end, lock, unlock, lost, nullptr, nullptr, nullptr};

} // namespace pc::sdl::audio
