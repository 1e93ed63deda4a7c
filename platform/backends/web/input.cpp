// Waiting: the game's one thread sleeps (ASYNCIFY) on a promise that the page
// resolves when a key arrives, the tab comes back, or the deadline passes.
//
// The page keeps the keys typed ahead and hands over one key (its one or two
// codes) each time the game blocks for a key, so that a key it hands over
// answers the key wait the program last told it of. A delay takes no keys;
// they wait in the page, in order, for the next key wait.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "game/key_waits.h"
#include "platform/backend.h"
#include "platform/backends/web/page.h"

namespace {

// Moves the codes the page hands over into the type-ahead buffer.
void take_keys() {
    for (int code = web_take_key(); code >= 0; code = web_take_key())
        pc::push_key(code);
}

} // namespace

namespace pc::backend {

// The page learns what each key wait is from its kind, never from the
// status line's text; the opening screens' prompt and the last message come
// along for its screen readers.
void key_wait_begins(const KeyWaitInfo& wait) {
    const auto kind = static_cast<quill::KeyWait>(wait.kind);
    const char* name = quill::kind_name(kind);
    const char* prompt = quill::spoken_prompt(kind);
    const std::string message = pc::last_message();
    web_key_wait(name, static_cast<int>(std::strlen(name)), wait.player,
                 static_cast<double>(wait.number), prompt,
                 prompt ? static_cast<int>(std::strlen(prompt)) : 0, message.data(),
                 static_cast<int>(message.size()));
}

// The page's Stop (of a game watched again) ends the program as a closed
// window does.
void wait_input(std::int64_t deadline_ms) {
    if (deadline_ms != kForever) {
        web_wait(static_cast<double>(deadline_ms));
    } else {
        web_wait(std::numeric_limits<double>::infinity());
        take_keys();
    }
    if (web_stop_requested()) request_quit();
}

} // namespace pc::backend
