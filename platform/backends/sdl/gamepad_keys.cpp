#include "platform/backends/sdl/gamepad_keys.h"

#include <SDL.h>

#include "game/key_waits.h"

namespace pc::sdl {

int gamepad_key(int button, int kind) {
    using quill::KeyWait;
    const auto wait = static_cast<KeyWait>(kind);
    const bool opening = wait == KeyWait::none || wait == KeyWait::title;
    if (opening) {
        if (button == SDL_CONTROLLER_BUTTON_A) return '2';
        if (button == SDL_CONTROLLER_BUTTON_B) return '3';
        if (button == SDL_CONTROLLER_BUTTON_X) return '4';
        return -1;
    }
    if (button == SDL_CONTROLLER_BUTTON_A) return ' ';
    if (button == SDL_CONTROLLER_BUTTON_BACK && wait != KeyWait::instructions) return 'q';
    return -1;
}

} // namespace pc::sdl
