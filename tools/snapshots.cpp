// snapshots DIR: writes the game's pictures as PNG files into DIR, each from
// a headless run with scripted keys:
//   title.png         the title screen, waiting at the player-count question
//   instructions.png  the instructions screen, waiting for its key
//   board.png         the board as drawn, before the first turn
//   midgame.png       the board in the middle of a scripted game
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "board/board.h"
#include "game/game.h"
#include "platform/backends/headless/headless.h"
#include "screens/screens.h"

namespace {

namespace hl = pc::headless;

void game() {
    quill::reset_globals();
    quill::main();
}

// The game's opening up to the board picture, stopping before the first turn.
void up_to_board() {
    quill::reset_globals();
    int driver = 0, mode = 0;
    pc::initgraph(&driver, &mode, "");
    quill::intro();
    quill::df();
    quill::inst();
    quill::drsc();
}

// Three players, a fixed clock for the dice, and enough keys for some fifteen
// turns: the game stops at the key wait after the last one.
constexpr int kMidgameKeys = 46;
constexpr std::int64_t kMidgameClock = 1700000000;

bool snap(const std::string& dir, const char* name, const std::function<void()>& routine,
          std::vector<int> keys, std::int64_t clock = 0) {
    hl::Script script;
    script.keys = std::move(keys);
    script.wall_seconds = clock;
    hl::Result r = hl::run(routine, script);
    if (r.exited) {
        std::fprintf(stderr, "snapshots: %s: the game ended (status %d)\n", name, r.status);
        return false;
    }
    std::string path = dir + "/" + name;
    if (!hl::write_png(hl::last_screen(), path)) {
        std::fprintf(stderr, "snapshots: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: snapshots DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::vector<int> midgame{'3'};
    midgame.resize(1 + kMidgameKeys, ' ');
    bool ok = snap(dir, "title.png", game, {}) && snap(dir, "instructions.png", game, {'3'}) &&
              snap(dir, "board.png", up_to_board, {' '}) &&
              snap(dir, "midgame.png", game, midgame, kMidgameClock);
    return ok ? 0 : 1;
}
