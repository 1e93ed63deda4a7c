// Waiting: the game's one thread sleeps (ASYNCIFY) on a promise that the page
// resolves when a key arrives, the tab comes back, or the deadline passes.
#include <emscripten.h>

#include <cstdint>
#include <limits>

#include "platform/backend.h"

// The page's side, in web/main.mjs.
// clang-format off
EM_ASYNC_JS(void, web_wait, (double deadline_ms), { await Module.quill.wait(deadline_ms); });
EM_JS(int, web_take_key, (), { return Module.quill.takeKey(); });
// clang-format on

namespace {

// Moves the keys the page has queued into the type-ahead buffer.
bool take_keys() {
    bool any = false;
    for (int code = web_take_key(); code >= 0; code = web_take_key()) {
        pc::push_key(code);
        any = true;
    }
    return any;
}

}  // namespace

namespace pc::backend {

void wait_input(std::int64_t deadline_ms) {
    if (take_keys()) return;
    web_wait(deadline_ms == kForever ? std::numeric_limits<double>::infinity()
                                     : static_cast<double>(deadline_ms));
    take_keys();
}

}  // namespace pc::backend
