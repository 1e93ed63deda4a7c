// The notices watched are the ones SDL reads itself when it looks for
// controllers, so that once the key wait wakes SDL finds what came or went:
//   - udev's monitor of the input and hidraw subsystems, which SDL uses on a
//     desktop: a device is announced once udev has set it up and given the
//     user access to it;
//   - inotify on /dev/input (evdev's event* and js*) and /dev (hidraw*),
//     which SDL uses instead in a container, where udev's notices do not
//     come. A node made before its access is given is announced again by
//     the change of its attributes.
// A watch that cannot be set up (no /dev/input, no udev) is left out; the
// thread blocks on the others, with no timeout.
#include "platform/backends/sdl/gamepad_plugs.h"

#include <SDL.h>
#include <libudev.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

namespace pc::sdl {
namespace {

constexpr std::uint32_t kInotifyMask = IN_CREATE | IN_DELETE | IN_MOVE | IN_ATTRIB;

struct Watches {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    int inotify = -1;
    int input_dir = -1; // inotify's watch of /dev/input
    int dev_dir = -1;   // and of /dev
};

std::mutex pushing; // held while an event is pushed
bool may_push = false;
Uint32 pushed_type = 0;

bool open_udev(Watches& w) {
    w.context = udev_new();
    if (w.context == nullptr) return false;
    w.monitor = udev_monitor_new_from_netlink(w.context, "udev");
    if (w.monitor != nullptr &&
        udev_monitor_filter_add_match_subsystem_devtype(w.monitor, "input", nullptr) >= 0 &&
        udev_monitor_filter_add_match_subsystem_devtype(w.monitor, "hidraw", nullptr) >= 0 &&
        udev_monitor_enable_receiving(w.monitor) >= 0)
        return true;
    if (w.monitor != nullptr) udev_monitor_unref(w.monitor);
    udev_unref(w.context);
    w.monitor = nullptr;
    w.context = nullptr;
    return false;
}

bool open_inotify(Watches& w) {
    w.inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (w.inotify < 0) return false;
    w.input_dir = inotify_add_watch(w.inotify, "/dev/input", kInotifyMask);
    w.dev_dir = inotify_add_watch(w.inotify, "/dev", kInotifyMask);
    if (w.input_dir >= 0 || w.dev_dir >= 0) return true;
    close(w.inotify);
    w.inotify = -1;
    return false;
}

// Takes every notice waiting; true if a device was added or removed.
bool drain_udev(udev_monitor* monitor) {
    bool changed = false;
    while (udev_device* device = udev_monitor_receive_device(monitor)) {
        const char* action = udev_device_get_action(device);
        if (action == nullptr || std::strcmp(action, "add") == 0 ||
            std::strcmp(action, "remove") == 0)
            changed = true;
        udev_device_unref(device);
    }
    return changed;
}

bool names_a_pad_node(const Watches& w, const inotify_event& event) {
    if (event.len == 0) return false;
    const std::string_view name(event.name);
    if (event.wd == w.input_dir) return name.starts_with("event") || name.starts_with("js");
    return event.wd == w.dev_dir && name.starts_with("hidraw");
}

bool drain_inotify(const Watches& w) {
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = read(w.inotify, buffer, sizeof buffer);
        if (got <= 0) return changed; // EAGAIN: all taken
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_Q_OVERFLOW) != 0 || names_a_pad_node(w, *event)) changed = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

void push() {
    const std::lock_guard lock(pushing);
    if (!may_push) return;
    SDL_Event event{};
    event.type = pushed_type;
    SDL_PushEvent(&event);
}

// A descriptor in error is dropped (poll skips a negative one), so that it
// cannot make the thread spin; with none left the thread ends.
void watch(Watches w) {
    pollfd fds[2] = {{w.monitor ? udev_monitor_get_fd(w.monitor) : -1, POLLIN, 0},
                     {w.inotify, POLLIN, 0}};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bool changed = false;
        if ((fds[0].revents & POLLIN) != 0) changed |= drain_udev(w.monitor);
        if ((fds[1].revents & POLLIN) != 0) changed |= drain_inotify(w);
        for (pollfd& fd : fds)
            if ((fd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) fd.fd = -1;
        if (changed) push();
    }
}

} // namespace

bool watch_device_plugs(Uint32 event_type) {
    Watches w;
    const bool udev = open_udev(w);
    const bool inotify = open_inotify(w);
    if (!udev && !inotify) return false;
    {
        const std::lock_guard lock(pushing);
        pushed_type = event_type;
        may_push = true;
    }
    // The thread takes no signals: they belong to the game's thread, whose
    // waits they end.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    std::thread(watch, w).detach();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return true;
}

void stop_watching_device_plugs() {
    const std::lock_guard lock(pushing);
    may_push = false;
}

} // namespace pc::sdl
