// Game controllers: opened as they are plugged in (SDL sends an added event
// for each one present when the subsystem starts), closed as they go. The
// subsystem starts at the first key wait, once the window is open.
//
// A key wait costs nothing while no controller is open. SDL would wake it
// every 3 s to look for new ones; instead it looks only when the system says
// a device came or went (gamepad_plugs.h), and SDL's virtual joysticks
// announce themselves with an event that wakes the wait. While one is open
// SDL reads it as it waits, by polling.
#include "platform/backends/sdl/gamepad.h"

#include <SDL.h>

#include <cstdio>
#include <map>

#include "platform/backend.h"
#include "platform/backends/sdl/gamepad_keys.h"
#include "platform/backends/sdl/gamepad_plugs.h"
#include "platform/backends/sdl/room.h"

namespace pc::sdl {
namespace {

bool started = false;
bool available = false;                             // the subsystem started
std::map<SDL_JoystickID, SDL_GameController*> pads; // by instance id
KeyWaitInfo wait;                                   // the key wait now
Uint32 plugged = 0; // the event that says a device came or went (0: none)

// SDL updates its joysticks as it pumps events while a controller is open;
// until then a device's coming is looked for when it is announced, or, with
// nothing to announce it, by SDL every 3 s.
void update_while_open() {
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, pads.empty() && plugged != 0 ? "0" : "1");
}

// The watch begins first, so that a device plugged in while SDL looks for
// those present is announced.
void start() {
    if (started) return;
    started = true;
    plugged = SDL_RegisterEvents(1);
    if (plugged == static_cast<Uint32>(-1) || !watch_device_plugs(plugged)) plugged = 0;
    update_while_open();
    available = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!available) {
        std::fprintf(stderr, "quillmarsh: no game controllers: %s\n", SDL_GetError());
        end_gamepads();
    }
}

void added(int device) {
    SDL_GameController* pad = SDL_GameControllerOpen(device);
    if (!pad) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    if (!pads.emplace(id, pad).second) SDL_GameControllerClose(pad); // already open
    update_while_open();
}

void removed(SDL_JoystickID id) {
    if (const auto found = pads.find(id); found != pads.end()) {
        SDL_GameControllerClose(found->second);
        pads.erase(found);
        update_while_open();
    }
}

} // namespace

bool gamepad_event(const SDL_Event& event) {
    if (plugged != 0 && event.type == plugged) {
        SDL_GameControllerUpdate(); // queues the added and removed events
        return true;
    }
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        added(event.cdevice.which);
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        removed(event.cdevice.which);
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
        if (const int code = gamepad_key(event.cbutton.button, wait.kind); code >= 0)
            typed(KeyCodes{1, {code, 0}});
        return true;
    default:
        return false;
    }
}

void end_gamepads() {
    if (plugged != 0) stop_watching_device_plugs();
    plugged = 0;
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
