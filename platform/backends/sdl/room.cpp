// The window in a room. Everything here runs on the game thread but wake(),
// which the network thread calls: the room's state, its keys and the
// title are only ever touched between the game's waits.
#include "platform/backends/sdl/room.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/backend.h"
#include "platform/backends/sdl/display.h"
#include "platform/backends/sdl/process.h"
#include "platform/backends/sdl/room_client.h"
#include "platform/backends/sdl/room_state.h"
#include "platform/backends/sdl/room_tokens.h"

namespace pc::sdl {
namespace {

using namespace std::chrono_literals;

// The room's keys go into the type-ahead buffer up to this many codes at a
// time, far below its room: the rest wait here until the game reads them.
constexpr int kAheadCodes = 1024;
// A lost connection is tried again after 0.5 s, then twice as long each
// time, 5 s at most, as the page does.
constexpr int kFirstRetryMs = 500;
constexpr int kLastRetryMs = 5000;

struct Room {
    std::unique_ptr<RoomState> state;
    std::unique_ptr<RoomClient> client;
    int connection = 0;           // the connection whose news counts
    std::deque<KeyCodeList> keys; // heard, not yet typed ahead
    std::string token;            // this device's seats' token, "" while it watches
    int retries = 0;
    bool leaving = false;
    std::string shown_title;
    std::string program;
    std::string name;
};

Room* room = nullptr; // lives as long as the program, from join_room on

// The wake-up: an SDL event while SDL's events run (one at a time: the
// game takes all the news at once), and the descriptor always.
std::mutex wake_lock;
bool sdl_events = false;
Uint32 news_event = 0;
std::atomic<bool> event_sent{false};
int news_fd = -1;

void wake() {
    {
        const std::lock_guard hold(wake_lock);
        if (sdl_events && !event_sent.exchange(true)) {
            SDL_Event event{};
            event.type = news_event;
            SDL_PushEvent(&event);
        }
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(news_fd, &one, sizeof one);
}

[[noreturn]] void cannot_join(int status, const std::string& why) {
    room->client.reset();
    std::fprintf(stderr, "quillmarsh: %s\n", why.c_str());
    std::fflush(nullptr);
    std::exit(status);
}

std::string where() {
    const RoomAddress& a = room->state->address();
    return a.host + " port " + a.port;
}

// Why a first connection did not get in, and the status that says so.
[[noreturn]] void refused_at_start(const Ending& e) {
    switch (e.why) {
    case Ending::Why::closed:
        cannot_join(kRoomRefusedStatus,
                    "the room refused this device: " + room->state->closed(e.code, e.reason).why);
    case Ending::Why::certificate:
        cannot_join(kCertificateStatus, e.reason);
    case Ending::Why::declined:
        cannot_join(kNoServerStatus, "no rooms' server at " + where() + ": it answered HTTP " +
                                         std::to_string(e.code) + " " + e.reason);
    case Ending::Why::foreign:
        cannot_join(kNoServerStatus, "no rooms' server: " + e.reason);
    case Ending::Why::unreachable:
        cannot_join(kNoServerStatus, "no server: " + e.reason);
    case Ending::Why::lost:
        break;
    }
    cannot_join(kNoServerStatus,
                "no server: the connection to " + where() + " broke off: " + e.reason);
}

// Before the game runs: news, or a signal that ends the program as it
// would end the game.
void wait_for_news_or_signal() {
    pollfd wake[2] = {{news_fd, POLLIN, 0}, {signal_wait_fd(), POLLIN, 0}};
    while (poll(wake, 2, -1) < 0 && errno == EINTR && signals_taken() == 0) {
    }
    if (signals_taken() > 0) {
        room->client.reset();
        std::exit(0);
    }
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t ignored = ::read(news_fd, &count, sizeof count);
}

void connect_after(int ms) {
    room->connection =
        room->client->connect(room->state->greeting(room->token), std::chrono::milliseconds(ms));
}

// Connecting again after a pause that doubles each time, as the page does.
void connect_again() {
    const int ms = std::min(kLastRetryMs, kFirstRetryMs << std::min(room->retries, 4));
    ++room->retries;
    room->state->lost();
    connect_after(ms);
}

// The room's next game while this one still plays (this device missed the
// end): the window starts afresh on the room's link, back to its seats.
[[noreturn]] void start_afresh() {
    const std::string link = room_link(room->state->address(), room->state->room());
    leave_room_connection();
    std::fflush(nullptr);
    const char* const args[] = {room->program.c_str(), "--join", link.c_str(), "--name",
                                room->name.c_str(),    nullptr};
    ::execv("/proc/self/exe", const_cast<char* const*>(args));
    std::fprintf(stderr, "quillmarsh: cannot start afresh: %s\n", std::strerror(errno));
    std::_Exit(1);
}

void took(const Heard& heard) {
    if (heard.token) {
        room->token = *heard.token;
        keep_token(room->state->room(), room->token);
    }
    if (heard.welcomed) room->retries = 0;
    room->keys.insert(room->keys.end(), heard.keys.begin(), heard.keys.end());
    if (!heard.refused.empty())
        std::fprintf(stderr, "quillmarsh: the room refused: %s\n", heard.refused.c_str());
}

// A connection that ended while in the room: coming back, or the room is gone.
void ended(const Ending& e) {
    if (room->leaving) return;
    if (e.why == Ending::Why::closed) {
        const Closing c = room->state->closed(e.code, e.reason);
        if (c.final) {
            if (c.forget_token) forget_token(room->state->room());
            room->state->gone(c.why);
            std::fprintf(stderr, "quillmarsh: the room is closed: %s\n", c.why.c_str());
            return;
        }
    }
    connect_again();
}

void live(const News& news) {
    if (news.connection != room->connection) return; // of a connection given up
    switch (news.what) {
    case News::What::opened:
        break;
    case News::What::message: {
        const Heard heard = room->state->received(news.text);
        if (!heard.problem.empty()) {
            std::fprintf(stderr,
                         "quillmarsh: the room's server sent a message this program cannot "
                         "read (%s); connecting again\n",
                         heard.problem.c_str());
            connect_again();
            break;
        }
        if (heard.next_game) start_afresh();
        took(heard);
        break;
    }
    case News::What::ended:
        ended(news.ending);
        break;
    }
}

// The keys heard go to the game as it has room for them.
bool type_ahead() {
    bool typed = false;
    while (!room->keys.empty() &&
           keys_typed_ahead() + static_cast<int>(room->keys.front().size()) <= kAheadCodes) {
        for (const int code : room->keys.front())
            push_key(code);
        room->keys.pop_front();
        typed = true;
    }
    return typed;
}

void show_title() {
    const std::string title = room->state->title();
    if (title == room->shown_title) return;
    room->shown_title = title;
    set_window_title(title);
}

} // namespace

void join_room(const RoomAddress& address, const std::string& name, const char* program) {
    news_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    room = new Room;
    room->program = program;
    room->name = name;
    room->state = std::make_unique<RoomState>(address, name);
    if (!address.room.empty()) room->token = kept_token(address.room);
    room->client = std::make_unique<RoomClient>(address, wake);
    connect_after(0);
    bool came_back = !room->token.empty();
    bool in = false;
    while (!in) {
        wait_for_news_or_signal();
        for (const News& news : room->client->take()) {
            if (news.connection != room->connection) continue;
            if (news.what == News::What::ended) {
                // A token this room no longer knows: in again as a new device.
                if (came_back && news.ending.why == Ending::Why::closed &&
                    news.ending.code == 4003) {
                    forget_token(address.room);
                    room->token.clear();
                    came_back = false;
                    connect_after(0);
                    break;
                }
                if (in) { // it came in, and went: that is the game's to see
                    ended(news.ending);
                    continue;
                }
                // The room could not take this device just now: again, as the page does.
                if (news.ending.why == Ending::Why::closed && news.ending.code == 4011) {
                    if (room->retries == 0)
                        std::fprintf(stderr, "quillmarsh: %s; trying again\n",
                                     news.ending.reason.c_str());
                    connect_again();
                    break;
                }
                refused_at_start(news.ending);
            }
            if (news.what != News::What::message) continue;
            const Heard heard = room->state->received(news.text);
            if (!heard.problem.empty())
                cannot_join(kNoServerStatus,
                            "the server at " + where() +
                                " sent what this program cannot read: " + heard.problem);
            took(heard);
            in = in || heard.caught_up;
        }
    }
    catch_up_on_typed_ahead();
    type_ahead();
    room->shown_title = room->state->title();
    set_window_title(room->shown_title);
}

bool in_room() {
    return room != nullptr;
}

void typed(const KeyCodes& keys) {
    if (room == nullptr || room->leaving) {
        if (room == nullptr)
            for (int i = 0; i < keys.count; ++i)
                push_key(keys.code[i]);
        return;
    }
    // Behind the room, the game is not at the room's key wait yet.
    if (!room->keys.empty() || keys_typed_ahead() > 0) return;
    const KeyCodeList codes(keys.code, keys.code + keys.count);
    if (const auto message = room->state->answer(current_key_wait().number, codes))
        room->client->send(*message);
}

bool take_room_news() {
    if (room == nullptr || room->leaving) return false;
    event_sent = false;
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t ignored = ::read(news_fd, &count, sizeof count);
    for (const News& news : room->client->take())
        live(news);
    const bool typed_keys = type_ahead();
    show_title();
    return typed_keys;
}

bool room_news_event(const SDL_Event& event) {
    if (room == nullptr || news_event == 0 || event.type != news_event) return false;
    take_room_news();
    return true;
}

int room_news_fd() {
    return room == nullptr ? -1 : news_fd;
}

std::int64_t room_seed_seconds() {
    return room->state->seed();
}

void room_window_opened() {
    if (room == nullptr) return;
    const std::lock_guard hold(wake_lock);
    if (news_event == 0) {
        news_event = SDL_RegisterEvents(1);
        if (news_event == static_cast<Uint32>(-1)) news_event = 0;
    }
    sdl_events = news_event != 0;
    event_sent = false;
}

void room_window_closing() {
    const std::lock_guard hold(wake_lock);
    sdl_events = false;
}

void leave_room_connection() {
    if (room == nullptr || room->leaving) return;
    room->leaving = true;
    room_window_closing();
    room->client->close(1s);
    room->client.reset();
}

} // namespace pc::sdl
