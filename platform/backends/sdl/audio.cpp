// The speaker through SDL audio: the callback thread renders the square
// wave, the game thread queues its changes under the device lock.
#include "platform/backends/sdl/audio.h"

#include <SDL.h>

#include <cstdint>

#include "platform/backend.h"
#include "platform/speaker/stream.h"

namespace pc::sdl {
namespace {

constexpr int kBufferSamples = 480;  // 10 ms: a whole number of milliseconds
SDL_AudioDeviceID device = 0;
speaker::Stream wave;

void fill(void* /*user*/, Uint8* stream, int bytes) {
    wave.render(reinterpret_cast<std::int16_t*>(stream),
                static_cast<std::size_t>(bytes) / sizeof(std::int16_t));
}

}  // namespace

void open_audio() {
    if (device != 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{};
    want.freq = speaker::kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferSamples;
    want.callback = fill;
    SDL_AudioSpec have{};
    wave = speaker::Stream{};
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts if it must
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    SDL_PauseAudioDevice(device, 0);
}

void close_audio() {
    if (device == 0) return;
    SDL_CloseAudioDevice(device);
    device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace pc::sdl

namespace pc::backend {

void speaker(std::int64_t logical_ms, std::uint32_t divisor) {
    if (sdl::device == 0) return;
    SDL_LockAudioDevice(sdl::device);
    sdl::wave.change(logical_ms, divisor);
    SDL_UnlockAudioDevice(sdl::device);
}

}  // namespace pc::backend
