// Runs on the headless backend: "reset, then run" lives here once.
#include "replay/replay.h"

#include "game/game.h"
#include "platform/pc.h"
#include "platform/record/sha256.h"

namespace replay {

Game run(const std::function<void()>& routine, const Input& input, const OnKeyWait& on_wait) {
    pc::headless::Script script;
    script.keys = input.keys;
    script.typed_ahead = input.typed_ahead;
    script.wall_seconds = input.wall_seconds;
    script.journal = input.journal;
    script.fast_forward = input.fast_forward;
    script.watch = input.watch;
    script.on_output = input.on_output;
    Game game;
    script.on_key_wait = [&](const Result& so_far) {
        ++game.key_waits;
        if (on_wait) on_wait(so_far, pc::screen(), pc::current_key_wait());
    };
    game.result = pc::headless::run(
        [&] {
            quill::reset_globals();
            routine();
        },
        script);
    for (int k = 0; k < 5; ++k)
        game.pl[k] = quill::pl[k];
    return game;
}

Game play(const Input& input, const OnKeyWait& on_wait) {
    return run(quill::main, input, on_wait);
}

Recording record(const Input& input) {
    Recording r;
    r.game = play(input, [&](const Result&, const pc::Screen& screen, const KeyWaitInfo&) {
        r.screens.push_back(digest(screen));
    });
    return r;
}

std::optional<pc::Screen> screen_at_wait(const Input& input, int wait) {
    std::optional<pc::Screen> found;
    int seen = 0;
    play(input, [&](const Result&, const pc::Screen& screen, const KeyWaitInfo&) {
        if (seen++ == wait) found = screen;
    });
    return found;
}

std::string digest(const pc::Screen& screen) {
    return pc::hex(pc::sha256(screen.pixels.data(), screen.pixels.size()));
}

} // namespace replay
