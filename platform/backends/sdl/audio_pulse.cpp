// The PulseAudio driver (also PipeWire's PulseAudio server): a playback
// stream of our own, so the server holds several small requests of ours
// rather than SDL's one buffer, which must be large not to run dry on a busy
// machine. The server asks for samples on the mainloop's thread; its lock
// keeps the game thread and that thread apart.
//
// While a tune sounds, every sample already final goes to the server the
// moment the game places the change after it, beyond what the server asks
// for: the server then holds the rest of the tune, up to the game's run
// ahead, and a thread anywhere between the game and the speakers woken late
// (on a busy machine, or a virtual one whose cores the host takes away for
// tens of milliseconds, even a real-time thread is) cannot make it run dry.
// Between tunes it holds only its usual buffering, so a key's sound is
// still placed that close to what is being heard.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>

#include "platform/backends/sdl/audio_driver.h"
#include "platform/speaker/schedule.h"

namespace pc::sdl::audio {
namespace {

// What the server keeps of ours, at first: the time from a change to its
// sound. It asks for a sixth of that at a time. Less runs dry with every
// core busy: PulseAudio's own main thread is then too late to ask.
constexpr int kTargetMs = 40;
constexpr int kRequests = 6;
// Each time the server runs dry all the same, it keeps twice as much of
// ours, up to kMostMs, for the rest of the game.
constexpr int kMostMs = 160;
int target_ms = kTargetMs;

pa_threaded_mainloop* loop = nullptr;
pa_context* context = nullptr;
pa_stream* stream = nullptr;
Render renderer = nullptr;
RenderAhead ahead = nullptr;
std::atomic<bool> gone{false};

std::uint32_t bytes_of_ms(int ms) {
    return static_cast<std::uint32_t>(ms * speaker::kSamplesPerMs * sizeof(std::int16_t));
}

void on_context(pa_context* c, void* /*user*/) {
    const pa_context_state_t state = pa_context_get_state(c);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) gone = true;
    pa_threaded_mainloop_signal(loop, 0);
}

void on_stream(pa_stream* s, void* /*user*/) {
    const pa_stream_state_t state = pa_stream_get_state(s);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) gone = true;
    pa_threaded_mainloop_signal(loop, 0);
}

void on_underflow(pa_stream* s, void* /*user*/) {
    if (target_ms >= kMostMs) return;
    target_ms = std::min(2 * target_ms, kMostMs);
    pa_buffer_attr attr = *pa_stream_get_buffer_attr(s);
    attr.tlength = bytes_of_ms(target_ms);
    if (pa_operation* o = pa_stream_set_buffer_attr(s, &attr, nullptr, nullptr))
        pa_operation_unref(o);
}

// Everything final, written beyond what the server asked for.
void push() {
    if (stream == nullptr) return;
    for (;;) {
        void* data = nullptr;
        std::size_t n = static_cast<std::size_t>(-1); // a block of the server's choosing
        if (pa_stream_begin_write(stream, &data, &n) < 0 || data == nullptr) return;
        const std::size_t got = ahead(static_cast<std::int16_t*>(data), n / sizeof(std::int16_t));
        if (got == 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        pa_stream_write(stream, data, got * sizeof(std::int16_t), nullptr, 0, PA_SEEK_RELATIVE);
        if (got < n / sizeof(std::int16_t)) return;
    }
}

// What the server holds of ours beyond the target: the latency it reports
// (from the timing it sends, interpolated on the system's clock) less the
// target.
std::int64_t beyond() {
    pa_usec_t usec = 0;
    int negative = 0;
    if (stream == nullptr || pa_stream_get_latency(stream, &usec, &negative) < 0) return 0;
    const auto held = static_cast<std::int64_t>(usec) * speaker::kSampleRate / 1000000;
    return (negative != 0 ? -held : held) - std::int64_t{target_ms} * speaker::kSamplesPerMs;
}

void drop() {
    if (stream == nullptr) return;
    if (pa_operation* o = pa_stream_flush(stream, nullptr, nullptr)) pa_operation_unref(o);
}

void on_write(pa_stream* s, std::size_t bytes, void* /*user*/) {
    while (bytes >= sizeof(std::int16_t)) {
        void* data = nullptr;
        std::size_t n = bytes;
        if (pa_stream_begin_write(s, &data, &n) < 0 || data == nullptr) return;
        n -= n % sizeof(std::int16_t);
        renderer(static_cast<std::int16_t*>(data), n / sizeof(std::int16_t));
        pa_stream_write(s, data, n, nullptr, 0, PA_SEEK_RELATIVE);
        bytes -= n;
    }
}

// Waits, the mainloop locked, until `ready` or the server is gone.
template <typename Ready>
bool wait_for(Ready ready) {
    while (!ready()) {
        if (gone) return false;
        pa_threaded_mainloop_wait(loop);
    }
    return true;
}

bool connect() {
    pa_context_set_state_callback(context, on_context, nullptr);
    // The server PULSE_SERVER names, or the session's; never one started for us.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    return wait_for([] { return pa_context_get_state(context) == PA_CONTEXT_READY; });
}

bool start_stream(int samples) {
    const pa_sample_spec spec = {PA_SAMPLE_S16NE, speaker::kSampleRate, 1};
    stream = pa_stream_new(context, "speaker", &spec, nullptr);
    if (stream == nullptr) return false;
    pa_stream_set_state_callback(stream, on_stream, nullptr);
    pa_stream_set_write_callback(stream, on_write, nullptr);
    pa_stream_set_underflow_callback(stream, on_underflow, nullptr);
    // A request no larger than the caller's buffer, the target several of them.
    const std::uint32_t request =
        std::min(bytes_of_ms(kTargetMs) / kRequests,
                 static_cast<std::uint32_t>(samples * sizeof(std::int16_t)));
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = bytes_of_ms(target_ms);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = request;
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // Timing kept up to date, for beyond().
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) < 0)
        return false;
    return wait_for([] { return pa_stream_get_state(stream) == PA_STREAM_READY; });
}

void close_stream() {
    if (stream == nullptr) return;
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
}

void end() {
    if (loop == nullptr) return;
    pa_threaded_mainloop_lock(loop);
    close_stream();
    if (context != nullptr) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
}

// Resting closes the stream and keeps the connection (its thread sleeps
// until the server speaks), so waking is one stream's setting up; a
// connection the server dropped is closed whole.
void close() {
    if (gone) {
        end();
        return;
    }
    if (loop == nullptr) return;
    pa_threaded_mainloop_lock(loop);
    close_stream();
    pa_threaded_mainloop_unlock(loop);
}

bool connect_afresh() {
    end();
    gone = false;
    loop = pa_threaded_mainloop_new();
    if (loop == nullptr) return false;
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Quillmarsh Race");
    if (context == nullptr || pa_threaded_mainloop_start(loop) < 0) {
        if (context != nullptr) pa_context_unref(context);
        context = nullptr;
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
        return false;
    }
    pa_threaded_mainloop_lock(loop);
    // The thread that answers the server runs before the rest of a busy
    // machine (raised now, not at the first request: asking RealtimeKit
    // takes a moment).
    pa_mainloop_api_once(
        pa_threaded_mainloop_get_api(loop), [](pa_mainloop_api*, void*) { make_time_critical(); },
        nullptr);
    const bool ok = connect();
    pa_threaded_mainloop_unlock(loop);
    return ok;
}

// A stream on the connection; a new connection when there is none or the
// server dropped it, so a server that restarted is simply connected to.
int open(int samples, Render render, RenderAhead render_ahead) {
    renderer = render;
    ahead = render_ahead;
    if ((loop == nullptr || gone) && !connect_afresh()) {
        end();
        return 0;
    }
    pa_threaded_mainloop_lock(loop);
    const bool ok = start_stream(samples);
    const pa_buffer_attr* got = ok ? pa_stream_get_buffer_attr(stream) : nullptr;
    const int granted = got != nullptr ? static_cast<int>(got->minreq / sizeof(std::int16_t)) : 0;
    if (granted <= 0) close_stream();
    pa_threaded_mainloop_unlock(loop);
    if (granted <= 0) {
        end(); // a new connection next time
        return 0;
    }
    return granted;
}

void lock() {
    pa_threaded_mainloop_lock(loop);
}

void unlock() {
    pa_threaded_mainloop_unlock(loop);
}

bool lost() {
    return gone;
}

} // namespace

const Driver pulse_driver = {"pulse", open, close, end, lock, unlock, lost, push, beyond, drop};

} // namespace pc::sdl::audio
