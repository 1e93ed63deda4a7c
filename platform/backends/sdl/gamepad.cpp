// Game controllers: opened as they are plugged in (SDL sends an added event
// for each one present when the subsystem starts), closed as they go. The
// subsystem starts at the first key wait, once the window is open.
#include "platform/backends/sdl/gamepad.h"

#include <SDL.h>

#include <cstdio>
#include <map>

#include "platform/backend.h"
#include "platform/backends/sdl/gamepad_keys.h"

namespace pc::sdl {
namespace {

bool started = false;
bool available = false;                             // the subsystem started
std::map<SDL_JoystickID, SDL_GameController*> pads; // by instance id
KeyWaitInfo wait;                                   // the key wait now

// While no controller is open SDL blocks in the window system alone, so a
// key wait looks for a new one this often; once one is open SDL polls.
constexpr std::int64_t kDetectEveryMs = 1000;

void start() {
    if (started) return;
    started = true;
    available = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!available) std::fprintf(stderr, "quillmarsh: no game controllers: %s\n", SDL_GetError());
}

void added(int device) {
    SDL_GameController* pad = SDL_GameControllerOpen(device);
    if (!pad) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    if (!pads.emplace(id, pad).second) SDL_GameControllerClose(pad); // already open
}

void removed(SDL_JoystickID id) {
    if (const auto found = pads.find(id); found != pads.end()) {
        SDL_GameControllerClose(found->second);
        pads.erase(found);
    }
}

} // namespace

bool gamepad_event(const SDL_Event& event) {
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        added(event.cdevice.which);
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        removed(event.cdevice.which);
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
        if (const int code = gamepad_key(event.cbutton.button, wait.kind); code >= 0)
            push_key(code);
        return true;
    default:
        return false;
    }
}

std::int64_t gamepad_detect_deadline_ms() {
    if (!available || !pads.empty()) return backend::kForever;
    return backend::monotonic_ms() + kDetectEveryMs;
}

} // namespace pc::sdl

namespace pc::backend {

// The keys a button gives follow the key wait; the controllers start with
// the first one.
void key_wait_begins(const KeyWaitInfo& begun) {
    sdl::wait = begun;
    sdl::start();
}

} // namespace pc::backend
