// Whole games from arbitrary bytes: the first two bytes choose the clock
// (and so the random seed), the third the number of players, the rest are
// key codes. At every key wait the game must be in a state its rules allow,
// and the only way out is status 0 after closegraph with the farewell last.
#include <cstdint>
#include <string>

#include "game/game.h"
#include "platform/graphics/state.h"
#include "replay/replay.h"

namespace {

constexpr std::size_t kMaxKeys = 4000;
const std::string kFarewell = quill::kFarewell;

[[noreturn]] void fail() {
    __builtin_trap();
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void check_wait(const replay::Result& so_far, const replay::KeyWaitInfo& wait, int players) {
    if (!so_far.speaker.empty() && so_far.speaker.back().divisor != 0) fail();
    if (quill::x == 0) return; // still before the first turn
    if (quill::x < 1 || quill::x > players) fail();
    for (int k = 1; k <= 4; ++k)
        if (quill::pl[k] < 1 || quill::pl[k] > 46) fail();
    if (wait.player != quill::x) fail(); // a turn's wait is its player's
    if (wait.kind == static_cast<int>(quill::KeyWait::roll) && quill::pl[quill::x] > 40) fail();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int players = 2 + data[2] % 3;
    replay::Input input;
    input.wall_seconds = data[0] | data[1] << 8;
    input.keys.push_back('0' + players);
    for (std::size_t i = 3; i < size && input.keys.size() < kMaxKeys; ++i)
        input.keys.push_back(data[i]);

    const replay::Result r =
        replay::play(input, [players](const replay::Result& so_far, const pc::Screen&,
                                      const replay::KeyWaitInfo& wait) {
            check_wait(so_far, wait, players);
        }).result;
    if (r.exited) {
        if (r.status != 0 || pc::gstate().open || !ends_with(r.out, kFarewell)) fail();
    } else if (!r.script_ran_out) {
        fail(); // the game never returns
    }
    return 0;
}
