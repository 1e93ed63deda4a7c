// headless_screen PNG [KEYS [SECONDS [STDOUT]]]: plays the game headless,
// typing the characters of KEYS one at a time as it waits, with time() at
// SECONDS, and writes the screen as it stands at the first key wait after
// the last key (and the game's standard output until then to STDOUT). The
// desktop end-to-end tests compare their screenshots and output with it.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/backends/headless/headless.h"
#include "replay/replay.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 5) {
        std::fprintf(stderr, "usage: headless_screen PNG [KEYS [SECONDS [STDOUT]]]\n");
        return 2;
    }
    replay::Input input;
    if (argc >= 3) {
        for (const char* k = argv[2]; *k != '\0'; ++k) {
            input.keys.push_back(static_cast<unsigned char>(*k));
        }
    }
    if (argc >= 4) input.wall_seconds = std::strtoll(argv[3], nullptr, 10);
    const replay::Game game = replay::play(input);
    if (!game.result.script_ran_out) {
        std::fprintf(stderr,
                     "headless_screen: the game ended (status %d) before its keys ran out\n",
                     game.result.status);
        return 1;
    }
    if (!pc::headless::write_png(pc::headless::last_screen(), argv[1])) {
        std::fprintf(stderr, "headless_screen: cannot write %s\n", argv[1]);
        return 1;
    }
    if (argc == 5) {
        std::ofstream out(argv[4], std::ios::binary);
        out << game.result.out;
        if (!out) {
            std::fprintf(stderr, "headless_screen: cannot write %s\n", argv[4]);
            return 1;
        }
    }
    return 0;
}
