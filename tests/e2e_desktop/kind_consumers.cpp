// kind_consumers: prints, as JSON, what the server and the SDL backend make
// of each kind of key wait, read from their own code (server/kinds.cpp,
// platform/backends/sdl/gamepad_keys.cpp), for tests/style/key_wait_table.py
// to hold against the key waits' table:
//   [{"server": {"name": "none", "quit": false},
//     "sdl": {"A": 50, "B": 51, "X": 52, "Y": -1, "Back": -1, "Start": -1}}, ...]
#include <cstdio>
#include <string>

#include <SDL.h>

#include "game/key_waits.h"
#include "platform/backends/sdl/gamepad_keys.h"
#include "server/kinds.h"

int main() {
    const struct {
        const char* label;
        SDL_GameControllerButton button;
    } buttons[] = {{"A", SDL_CONTROLLER_BUTTON_A},       {"B", SDL_CONTROLLER_BUTTON_B},
                   {"X", SDL_CONTROLLER_BUTTON_X},       {"Y", SDL_CONTROLLER_BUTTON_Y},
                   {"Back", SDL_CONTROLLER_BUTTON_BACK}, {"Start", SDL_CONTROLLER_BUTTON_START}};
    std::string out = "[";
    for (int kind = 0; kind <= static_cast<int>(quill::kLastKeyWait); ++kind) {
        out += kind ? ",\n " : "";
        out += "{\"server\": {\"name\": \"" + std::string(rooms::kind_name(kind)) +
               "\", \"quit\": " + (rooms::quits_at(kind) ? "true" : "false") + "}, \"sdl\": {";
        for (const auto& b : buttons)
            out += (b.button == buttons[0].button ? "\"" : ", \"") + std::string(b.label) +
                   "\": " + std::to_string(pc::sdl::gamepad_key(b.button, kind));
        out += "}}";
    }
    std::printf("%s]\n", out.c_str());
    return 0;
}
