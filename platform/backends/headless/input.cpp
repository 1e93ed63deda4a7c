// Waiting without a world: a key wait types the next scripted key, a timed
// wait moves the virtual clock straight to its deadline.
#include <algorithm>
#include <string>

#include "platform/backend.h"
#include "platform/backends/headless/session.h"
#include "platform/testing.h"

namespace pc::backend {
namespace {

using headless::session;

// Types the next scripted key: both codes of a two-code key at once.
void type_next_key() {
    auto& s = session();
    auto& keys = s.script.keys;
    const bool more = s.next_key < keys.size() || (s.script.more_keys && s.script.more_keys(keys));
    if (!more || s.next_key >= keys.size()) {
        throw headless::ScriptRanOut{"key script ran out while waiting for a key at " +
                                     std::to_string(logical_ms()) + " ms; status line: \"" +
                                     testing::status_line_text() + "\""};
    }
    const int code = keys[s.next_key++];
    push_key(code);
    if (code == 0 && s.next_key < keys.size()) push_key(keys[s.next_key++]);
}

} // namespace

void key_wait_begins(const KeyWaitInfo& wait) {
    session().result.key_waits.push_back(wait);
}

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

} // namespace pc::backend
