// The audio thread before everything else on a busy machine. A sound server
// asks for samples a few milliseconds before it needs them; a thread of
// ordinary priority on a machine with more runnable work than cores (or in
// a session whose share of the machine is taken by others) is woken tens of
// milliseconds late, and the output runs dry. Audio software runs these
// threads real-time, as the sound servers do their own.
#include <SDL.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/backends/sdl/audio_driver.h"

namespace pc::sdl::audio {
namespace {

// Round robin at a low real-time priority: above every ordinary thread,
// below the sound server's own (PulseAudio's 5) and the kernel's.
constexpr int kPriority = 4;

} // namespace

void make_time_critical() {
    thread_local bool done = false;
    if (done) return;
    done = true;
    // Where the process may (CAP_SYS_NICE, or an RLIMIT_RTPRIO as the audio
    // group has on many desktops); a child started from here is not.
    sched_param param{};
    param.sched_priority = kPriority;
    if (sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0) return;
    // A desktop user's program asks RealtimeKit, as SDL does for its threads.
    const auto thread = static_cast<Sint64>(syscall(SYS_gettid));
    if (SDL_LinuxSetThreadPriorityAndPolicy(thread, SDL_THREAD_PRIORITY_TIME_CRITICAL, SCHED_RR) ==
        0)
        return;
    // Otherwise the best nice level the process may take, or none: the
    // output then plays as well as an ordinary thread can.
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
}

} // namespace pc::sdl::audio
