// The clocks, standard output and the end of the process.
#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "platform/backend.h"
#include "platform/backends/sdl/gamepad.h"
#include "platform/backends/sdl/output.h"
#include "platform/backends/sdl/process.h"
#include "platform/backends/sdl/room.h"

namespace pc::backend {
namespace {

// The last byte written to standard output, to end a terminal's last line.
char last_written = '\n';

// How long the end waits for a reader that is slow to take the last bytes.
constexpr std::int64_t kOutputWaitMs = 5000;

} // namespace

// In a room, the clock the dice are seeded from is the room's seed.
std::int64_t wall_seconds() {
    if (sdl::in_room()) return sdl::room_seed_seconds();
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::int64_t monotonic_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void write_stdout(const char* bytes, std::size_t count) {
    if (count > 0) last_written = bytes[count - 1];
    sdl::queue_output(bytes, count);
}

// The writer thread writes as soon as bytes are queued.
void flush_stdout() {}

bool stdout_is_terminal() {
    return isatty(STDOUT_FILENO) == 1;
}

// The farewell ends without a line break. On a terminal one is added so that
// the shell's prompt starts a line of its own; a pipe or a file gets exactly
// the game's bytes. A signal during the wait for the reader ends the wait.
void terminate(int status) {
    sdl::take_signals_back();
    if (last_written != '\n' && stdout_is_terminal()) write_stdout("\n", 1);
    sdl::leave_room_connection();
    sdl::finish_output(kOutputWaitMs);
    sdl::end_gamepads();
    SDL_Quit();
    std::exit(status);
}

} // namespace pc::backend
