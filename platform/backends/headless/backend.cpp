// The backend seam without a world: a virtual clock that jumps to each
// deadline, keys typed from a script, and everything else recorded.
#include <algorithm>
#include <string>

#include "platform/backend.h"
#include "platform/backends/headless/session.h"
#include "platform/services/internal.h"
#include "platform/services/platform_state.h"

namespace pc::backend {
namespace {

using headless::session;

// Types the next scripted key: both codes of a two-code key at once.
void type_next_key() {
    auto& s = session();
    const auto& keys = s.script.keys;
    if (s.next_key >= keys.size()) {
        throw headless::ScriptRanOut{
            "key script ran out while waiting for a key at " + std::to_string(logical_ms()) +
            " ms; status line: \"" + services::status_line_text() + "\""};
    }
    const int code = keys[s.next_key++];
    push_key(code);
    if (code == 0 && s.next_key < keys.size()) push_key(keys[s.next_key++]);
}

}  // namespace

bool open_display(std::string& why) {
    if (!session().script.display_available) {
        why = "no display";
        return false;
    }
    session().display_open = true;
    return true;
}

void close_display() {
    headless::keep_screen();
    session().display_open = false;
    session().result.out_when_closed = session().result.out.size();
}

void present(const Screen&) { ++session().presents; }

void wait_input(std::int64_t deadline_ms) {
    if (deadline_ms == kForever) {
        auto& s = session();
        if (s.script.on_key_wait) {
            s.result.end_ms = logical_ms();
            s.script.on_key_wait(s.result);
        }
        type_next_key();
        return;
    }
    session().now_ms = std::max(session().now_ms, deadline_ms);
}

void speaker(std::int64_t logical_ms, std::uint32_t divisor) {
    session().result.speaker.push_back({logical_ms, divisor});
}

std::int64_t wall_seconds() { return session().script.wall_seconds; }

std::int64_t monotonic_ms() { return session().now_ms; }

void write_stdout(const char* bytes, std::size_t count) { session().result.out.append(bytes, count); }

void flush_stdout() {}  // the captured output is the whole stream already

bool stdout_is_terminal() { return false; }

void terminate(int status) { throw headless::Terminated{status}; }

}  // namespace pc::backend
