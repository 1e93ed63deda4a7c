// Before anything else runs: descriptors 0, 1 and 2 open (on /dev/null where
// they were closed), so that no file or socket the program opens later, the
// X connection above all, becomes its standard output by accident; a reader
// that goes away makes writes fail instead of killing the program; SIGINT and
// SIGTERM ask the game to end.
#include "platform/backends/sdl/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/backend.h"
#include "platform/backends/sdl/audio.h"

namespace pc::sdl {
namespace {

int wake_pipe[2] = {-1, -1};
std::atomic<int> taken{0};
static_assert(std::atomic<int>::is_always_lock_free); // safe in a handler

void open_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is this one.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd && opened >= 0) close(opened);
    }
}

void on_signal(int) {
    const int saved = errno;
    ++taken;
    sdl::end_asked();
    request_quit();
    if (wake_pipe[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t ignored = write(wake_pipe[1], &byte, 1);
    }
    errno = saved;
}

void set_handlers(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocking call returns to its loop
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void block_signals(int how) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(how, &set, nullptr);
}

// Runs before main and before the program's other static objects are made.
__attribute__((constructor(101))) void prepare_process() {
    open_standard_descriptors();
    signal(SIGPIPE, SIG_IGN);
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
    set_handlers(on_signal);
}

} // namespace

// SDL installs its handlers only where a signal has the default action. The
// signals are held meanwhile, so that one sent in between reaches a handler.
void begin_video_init() {
    block_signals(SIG_BLOCK);
    set_handlers(SIG_DFL);
}

void end_video_init(bool sdl_keeps_signals) {
    if (!sdl_keeps_signals) set_handlers(on_signal);
    block_signals(SIG_UNBLOCK);
}

void take_signals_back() {
    set_handlers(on_signal);
}

int signal_wait_fd() {
    return wake_pipe[0];
}

void clear_signal_wait_fd() {
    char bytes[64];
    while (wake_pipe[0] >= 0 && read(wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

int signals_taken() {
    return taken;
}

} // namespace pc::sdl
