// Runs a routine on the headless backend and hands back what it did.
#include <utility>

#include "platform/backend.h"
#include "platform/backends/headless/headless.h"
#include "platform/backends/headless/session.h"
#include "platform/graphics/screen.h"

namespace pc::headless {
namespace {

Screen kept;

} // namespace

Session& session() {
    static Session the_session;
    return the_session;
}

// Compared first: a process that runs one game (a room's, on the server)
// then never dirties the kept copy's pages while the screen is still black.
void keep_screen() {
    if (kept.pixels != screen().pixels) kept.pixels = screen().pixels;
}

const Screen& last_screen() {
    return kept;
}

Result run(const std::function<void()>& routine, const Script& script) {
    Session& s = session();
    s = Session{}; // the virtual clock back to 0 before the platform reads it
    s.script = script;
    reset_platform();
    keep_screen(); // a run that never opens the display leaves a black screen
    if (script.journal) start_journal();
    if (script.fast_forward) fast_forward(*script.fast_forward);
    if (script.watch) watch(*script.watch);
    if (script.typed_ahead) {
        for (int code : script.keys)
            push_key(code);
        s.next_key = script.keys.size();
    }
    try {
        routine();
    } catch (const Terminated& end) {
        s.result.exited = true;
        s.result.status = end.status;
    } catch (const Refused& refused) {
        s.result.refused = refused.why;
    } catch (const ScriptRanOut& out) {
        s.result.script_ran_out = true;
        s.result.error = out.message;
    }
    s.result.end_ms = logical_ms();
    if (s.display_open) keep_screen();
    return std::move(s.result);
}

} // namespace pc::headless
