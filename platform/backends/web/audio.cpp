// The speaker: each change goes to the page, which schedules it on Web Audio.
#include <emscripten.h>

#include <cstdint>

#include "platform/backend.h"

// The page's side, in web/main.mjs.
// clang-format off
EM_JS(void, web_speaker, (double logical_ms, std::uint32_t divisor), {
    Module.quill.speaker(logical_ms, divisor);
});
// clang-format on

namespace pc::backend {

void speaker(std::int64_t logical_ms, std::uint32_t divisor) {
    web_speaker(static_cast<double>(logical_ms), divisor);
}

}  // namespace pc::backend
