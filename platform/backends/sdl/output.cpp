#include "platform/backends/sdl/output.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/backends/sdl/process.h"

namespace pc::sdl {
namespace {

struct Writer {
    std::mutex lock;
    std::condition_variable changed;
    std::string queued;   // not yet taken by the thread
    bool writing = false; // the thread holds bytes not yet written
    bool broken = false;  // the reader went away: the rest is dropped
    bool started = false;
};

// Never destroyed: at the program's end the thread may still be blocked in a
// write to a reader that does not read.
Writer& writer() {
    static Writer* const w = new Writer;
    return *w;
}

// Writes all of bytes; false once the descriptor fails for good.
bool write_all(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

void write_queued() {
    Writer& w = writer();
    std::unique_lock held(w.lock);
    for (;;) {
        w.changed.wait(held, [&] { return !w.queued.empty(); });
        std::string chunk;
        chunk.swap(w.queued);
        w.writing = true;
        held.unlock();
        const bool ok = write_all(chunk);
        held.lock();
        w.writing = false;
        if (!ok) w.broken = true;
        w.changed.notify_all();
        if (w.broken) return;
    }
}

// The thread takes no signals: they belong to the game's thread, whose waits
// they end.
void start_thread(Writer& w) {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    std::thread(write_queued).detach();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    w.started = true;
}

} // namespace

void queue_output(const char* bytes, std::size_t count) {
    Writer& w = writer();
    const std::lock_guard held(w.lock);
    if (w.broken || count == 0) return;
    if (!w.started) start_thread(w);
    w.queued.append(bytes, count);
    w.changed.notify_all();
}

void finish_output(std::int64_t wait_ms) {
    Writer& w = writer();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    const int signals = signals_taken();
    std::unique_lock held(w.lock);
    // In steps, so that a signal (which cannot notify) cuts the wait short.
    while (!(w.queued.empty() && !w.writing) && !w.broken && signals_taken() == signals) {
        if (w.changed.wait_until(held, std::min(until, std::chrono::steady_clock::now() +
                                                           std::chrono::milliseconds(50))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= until)
            return;
    }
}

} // namespace pc::sdl
