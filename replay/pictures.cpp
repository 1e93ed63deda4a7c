// The pictures: each one where the game shows it, from a headless run.
#include "replay/pictures.h"

#include <stdexcept>
#include <string>

#include "board/board.h"
#include "platform/pc.h"
#include "replay/replay.h"
#include "screens/screens.h"

namespace replay {
namespace {

// Three players, a fixed clock for the dice and keys for some fifteen turns:
// the game stops at the key wait after the last one.
Input midgame_input() {
    Input input{1700000000, {'3'}};
    input.keys.resize(1 + 46, ' ');
    return input;
}

Game show(Picture picture) {
    switch (picture) {
    case Picture::title:
        return play({});
    case Picture::instructions:
        return play({0, {'3'}});
    case Picture::board:
        return run([] { opening(Picture::board); }, {0, {' '}});
    case Picture::midgame:
        return play(midgame_input());
    }
    throw std::logic_error("no such picture");
}

} // namespace

const char* name(Picture picture) {
    switch (picture) {
    case Picture::title:
        return "title";
    case Picture::instructions:
        return "instructions";
    case Picture::board:
        return "board";
    case Picture::midgame:
        return "midgame";
    }
    return "?";
}

void opening(Picture last) {
    int driver = 0, mode = 0;
    pc::initgraph(&driver, &mode, "");
    quill::intro();
    if (last == Picture::title) return;
    quill::df();
    quill::inst();
    if (last == Picture::instructions) return;
    quill::drsc();
}

pc::Screen draw(Picture picture) {
    const Game game = show(picture);
    // The board alone ends when its routine returns; the others stop at a key wait.
    const bool stopped = picture == Picture::board
                             ? !game.result.exited && !game.result.script_ran_out
                             : game.result.script_ran_out;
    if (!stopped)
        throw std::logic_error(std::string("the ") + name(picture) +
                               " picture was not reached: " + game.result.error);
    return pc::headless::last_screen();
}

} // namespace replay
