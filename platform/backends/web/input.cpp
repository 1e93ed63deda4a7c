// Waiting: the game's one thread sleeps (ASYNCIFY) on a promise that the page
// resolves when a key arrives, the tab comes back, or the deadline passes.
//
// The page keeps the keys typed ahead and hands over one key (its one or two
// codes) at each key wait, so it always knows which screen a key answered:
// the title's question, the instructions or a turn. A delay takes no keys;
// they wait in the page, in order, for the next key wait.
#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "game/key_waits.h"
#include "platform/backend.h"

// The page's side, in web/main.mjs.
// clang-format off
EM_ASYNC_JS(void, web_wait, (double deadline_ms), { await Module.quill.wait(deadline_ms); });
EM_JS(int, web_take_key, (), { return Module.quill.takeKey(); });
EM_JS(void, web_key_wait, (const char* kind, int length, int player, double number), {
    Module.quill.keyWaitBegins({
        kind: String.fromCharCode(...HEAPU8.subarray(kind, kind + length)), player, number });
});
// clang-format on

namespace {

// Moves the codes the page hands over into the type-ahead buffer.
void take_keys() {
    for (int code = web_take_key(); code >= 0; code = web_take_key())
        pc::push_key(code);
}

} // namespace

namespace pc::backend {

// The page learns what each key wait is from its kind, never from the text.
void key_wait_begins(const KeyWaitInfo& wait) {
    const char* kind = quill::kind_name(static_cast<quill::KeyWait>(wait.kind));
    web_key_wait(kind, static_cast<int>(std::strlen(kind)), wait.player,
                 static_cast<double>(wait.number));
}

void wait_input(std::int64_t deadline_ms) {
    if (deadline_ms != kForever) {
        web_wait(static_cast<double>(deadline_ms));
        return;
    }
    web_wait(std::numeric_limits<double>::infinity());
    take_keys();
}

} // namespace pc::backend
