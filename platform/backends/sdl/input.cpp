// Waiting for input: SDL blocks in the OS until an event or the deadline,
// and each event becomes key codes, a request to end, a redraw, or the
// room's news (room.h).
#include <SDL.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <thread>

#include "platform/backend.h"
#include "platform/backends/sdl/audio.h"
#include "platform/backends/sdl/display.h"
#include "platform/backends/sdl/gamepad.h"
#include "platform/backends/sdl/keys.h"
#include "platform/backends/sdl/process.h"
#include "platform/backends/sdl/room.h"

namespace pc::sdl {
namespace {

// A key press that gave its codes from its scancode also brings a text
// event for the same key (Alt+letter, a keypad digit): that one is dropped.
bool text_already_given = false;

// A held key repeats for the game as a keyboard does; a held Alt+Enter
// switches the window once.
void key_down(const SDL_Keysym& key, bool repeat) {
    text_already_given = false;
    if (is_fullscreen_toggle(key.scancode, key.mod)) {
        if (!repeat) toggle_fullscreen();
        text_already_given = true;
    } else if (const KeyCodes keys = key_codes(key.scancode, key.sym, key.mod); keys.count > 0) {
        typed(keys);
        text_already_given = true;
    }
}

void text(const char* utf8) {
    if (text_already_given) {
        text_already_given = false;
        return;
    }
    for (const int code : text_codes(utf8))
        typed(KeyCodes{1, {code, 0}});
}

void window_event(const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        keep_window_bounded();
        redraw();
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
        redraw();
        break;
    default:
        break;
    }
}

void handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        sdl::end_asked();
        request_quit();
        break; // window closed, SIGINT or SIGTERM
    case SDL_KEYDOWN:
        key_down(event.key.keysym, event.key.repeat != 0);
        break;
    case SDL_KEYUP:
        text_already_given = false;
        break;
    case SDL_TEXTINPUT:
        text(event.text.text);
        break;
    case SDL_WINDOWEVENT:
        window_event(event.window);
        break;
    case SDL_RENDER_TARGETS_RESET:
        textures_lost();
        break;
    default:
        if (!room_news_event(event)) gamepad_event(event);
        break;
    }
}

int timeout_until(std::int64_t deadline_ms) {
    if (deadline_ms == backend::kForever) return -1;
    const std::int64_t left = deadline_ms - backend::monotonic_ms();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, INT_MAX));
}

// Where no event can come, only time passes, a signal ends the wait (its
// handler has asked the game to end) or the room's news comes.
void wait_for_signal(std::int64_t deadline_ms) {
    const int fd = signal_wait_fd();
    if (fd < 0 && room_news_fd() < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(
            deadline_ms == backend::kForever ? 1000 : timeout_until(deadline_ms)));
        return;
    }
    pollfd wake[2] = {{fd, POLLIN, 0}, {room_news_fd(), POLLIN, 0}};
    if (poll(wake, 2, timeout_until(deadline_ms)) > 0 && (wake[0].revents & POLLIN) != 0)
        clear_signal_wait_fd();
}

} // namespace
} // namespace pc::sdl

namespace pc::backend {

void wait_input(std::int64_t deadline_ms) {
    if (sdl::take_room_news()) return; // keys to read
    if (!sdl::window_open()) {
        sdl::wait_for_signal(deadline_ms);
        return;
    }
    // Wakes in time to rest the audio device once its silence has lasted.
    sdl::rest_audio_if_due();
    deadline_ms = std::min(deadline_ms, sdl::audio_rest_deadline_ms());
    if (sdl::driver_without_events()) { // SDL would look for events every millisecond
        sdl::wait_for_signal(deadline_ms);
        return;
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, sdl::timeout_until(deadline_ms)) == 0) return;
    do {
        sdl::handle(event);
    } while (SDL_PollEvent(&event) != 0);
    sdl::take_room_news();
}

} // namespace pc::backend
