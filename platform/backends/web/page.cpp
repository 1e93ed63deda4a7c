// Every call from the program into the page, in one place: each hands its
// arguments to one method of the object the page gave the program
// (Module.quill, made by web/seam.mjs, where each method is documented).
#include "platform/backends/web/page.h"

#include <emscripten.h>

// clang-format off
EM_JS(int, web_open_display, (), { return Module.quill.openDisplay() ? 1 : 0; });
EM_JS(void, web_close_display, (), { Module.quill.closeDisplay(); });
EM_JS(void, web_present, (const std::uint8_t* rgba, int width, int height), {
    Module.quill.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});

EM_ASYNC_JS(void, web_wait, (double deadline_ms), { await Module.quill.wait(deadline_ms); });
EM_JS(int, web_take_key, (), { return Module.quill.takeKey(); });
EM_JS(void, web_key_wait, (const char* kind, int length, int player, double number,
                           const char* prompt, int prompt_length), {
    const text = (at, count) => String.fromCharCode(...HEAPU8.subarray(at, at + count));
    Module.quill.keyWaitBegins({
        kind: text(kind, length), player, number, prompt: prompt ? text(prompt, prompt_length) : null });
});

EM_JS(double, web_speaker_clock, (), { return Module.quill.speaker.clock(); });
EM_JS(void, web_speaker_change, (double at, double hz, double rest_at, int first), {
    Module.quill.speaker.change(at, hz, rest_at, first !== 0);
});

EM_JS(double, web_monotonic_ms, (), { return Module.quill.monotonicMs(); });
EM_JS(double, web_wall_ms, (), { return Date.now(); });
EM_JS(void, web_write, (const char* bytes, std::size_t count), {
    Module.quill.write(HEAPU8.slice(bytes, bytes + count));
});
EM_JS(void, web_end, (int status), { Module.quill.end(status); });
// clang-format on
