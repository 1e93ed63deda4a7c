#include "platform/backends/sdl/gamepad_keys.h"

#include <SDL.h>

#include "game/key_waits.h"

namespace pc::sdl {

namespace {

// SDL names the standard buttons as the key waits' table labels them ("a",
// "back"), in lower case.
bool is(int button, const char* label) {
    const char* name =
        SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
    return name && label && SDL_strcasecmp(name, label) == 0;
}

} // namespace

int gamepad_key(int button, int kind) {
    const quill::KeyWaitFacts& wait = quill::facts(kind);
    for (const quill::PadKey& pad : wait.pad)
        if (is(button, pad.button)) return pad.key;
    if (wait.q_ends_game && is(button, quill::kQuitButton)) return 'q';
    return -1;
}

} // namespace pc::sdl
