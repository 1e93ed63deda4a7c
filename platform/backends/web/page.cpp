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
EM_JS(int, web_stop_requested, (), { return Module.quill.stopRequested() ? 1 : 0; });
EM_JS(void, web_key_wait, (const char* kind, int length, int player, double number,
                           const char* prompt, int prompt_length, const char* message,
                           int message_length), {
    const text = (at, count) => String.fromCharCode(...HEAPU8.subarray(at, at + count));
    Module.quill.keyWaitBegins({
        kind: text(kind, length), player, number, prompt: prompt ? text(prompt, prompt_length) : null,
        message: text(message, message_length) });
});

EM_JS(double, web_speaker_clock, (), { return Module.quill.speaker.clock(); });
EM_JS(double, web_speaker_lead, (), { return Module.quill.speaker.lead(); });
EM_JS(void, web_speaker_change, (double at, double hz, double rest_at, int first), {
    Module.quill.speaker.change(at, hz, rest_at, first !== 0);
});

EM_JS(double, web_monotonic_ms, (), { return Module.quill.monotonicMs(); });
EM_JS(double, web_wall_ms, (), { return Module.quill.wallMs(); });
EM_JS(void, web_write, (const char* bytes, std::size_t count), {
    Module.quill.write(HEAPU8.slice(bytes, bytes + count));
});
EM_JS(void, web_end, (int status), { Module.quill.end(status); });

EM_JS(int, web_record_to_play, (int* mode), {
    const wanted = Module.quill.recordToPlay();
    HEAP32[mode >> 2] = { new: 0, resume: 1, watch: 2 }[wanted.mode] ?? 0;
    Module.quillRecordBytes = new TextEncoder().encode(wanted.text ?? "");
    return Module.quillRecordBytes.length;
});
EM_JS(void, web_record_text, (char* buffer, int length), {
    HEAPU8.set(Module.quillRecordBytes.subarray(0, length), buffer);
});
EM_JS(void, web_keep_journal, (const char* text, int text_length, const char* link,
                               int link_length, int finished), {
    const read = (at, count) => String.fromCharCode(...HEAPU8.subarray(at, at + count));
    Module.quill.keepJournal(read(text, text_length), read(link, link_length), finished !== 0);
});
EM_JS(void, web_record_refused, (const char* message, int length), {
    Module.quill.recordRefused(String.fromCharCode(...HEAPU8.subarray(message, message + length)));
});
// clang-format on
