// The clocks, standard output and the end of the process.
#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/backend.h"

namespace pc::backend {
namespace {

// The last byte written to standard output, to end a terminal's last line.
char last_written = '\n';

} // namespace

std::int64_t wall_seconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::int64_t monotonic_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void write_stdout(const char* bytes, std::size_t count) {
    if (count > 0) last_written = bytes[count - 1];
    std::fwrite(bytes, 1, count, stdout);
}

void flush_stdout() {
    std::fflush(stdout);
}

bool stdout_is_terminal() {
    return isatty(STDOUT_FILENO) == 1;
}

// The farewell ends without a line break. On a terminal one is added so that
// the shell's prompt starts a line of its own; a pipe or a file gets exactly
// the game's bytes. pc::exit has flushed standard output already, and
// std::exit flushes it too.
void terminate(int status) {
    if (last_written != '\n' && stdout_is_terminal()) std::fputc('\n', stdout);
    SDL_Quit();
    std::exit(status);
}

} // namespace pc::backend
