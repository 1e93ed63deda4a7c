// The clocks, standard output and the end, all virtual: the wall clock is
// the script's, standard output is captured, and the end goes back to run().
#include "platform/backend.h"
#include "platform/backends/headless/session.h"

namespace pc::backend {

using headless::session;

std::int64_t wall_seconds() {
    return session().script.wall_seconds;
}

std::int64_t monotonic_ms() {
    return session().now_ms;
}

void write_stdout(const char* bytes, std::size_t count) {
    if (session().script.on_output) session().script.on_output(session().result);
    session().result.out.append(bytes, count);
}

void flush_stdout() {} // the captured output is the whole stream already

bool stdout_is_terminal() {
    return false;
}

void terminate(int status) {
    throw headless::Terminated{status};
}

} // namespace pc::backend
