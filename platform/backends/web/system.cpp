// Clocks, standard output and the end, each handed to the page.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/backend.h"
#include "platform/backends/web/page.h"

namespace pc::backend {

std::int64_t wall_seconds() {
    return static_cast<std::int64_t>(std::floor(web_wall_ms() / 1000));
}

std::int64_t monotonic_ms() {
    return static_cast<std::int64_t>(std::floor(web_monotonic_ms()));
}

// Every write reaches the page at once; there is nothing to flush.
void write_stdout(const char* bytes, std::size_t count) {
    web_write(bytes, count);
}
void flush_stdout() {}

// The page is a terminal: it shows the text screen after graphics close.
bool stdout_is_terminal() {
    return true;
}

// The page learns the end first; exit then unwinds the program, which the
// page's call of main receives as a rejection carrying the status.
void terminate(int status) {
    web_end(status);
    std::exit(status);
}

} // namespace pc::backend
