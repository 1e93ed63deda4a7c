// A room's rules: who holds which seat, who answers which key wait, what a
// device's request becomes, and when the room goes. Plain state and
// decisions, no I/O: the hub (server/hub.h) stores each event a decision
// gives, applies what the store keeps (its own events and, where the store
// is shared, other servers'), tells the room where its game stands and
// which devices are connected, and carries out the room's fate.
//
// Everything a restarted server must know is an event of the journal
// (server/event.h); the game's position and who is connected are not, and
// come back from the game and the devices.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "server/event.h"
#include "server/game_report.h"
#include "server/message.h"

namespace rooms {

struct Lifetimes {
    std::int64_t finished_seconds = 3600; // a finished room is kept this long
    std::int64_t idle_seconds = 86400;    // a room nothing happened in
    std::int64_t game_idle_seconds = 30;  // a game nobody watches is stopped, and its
                                          // room let go of until a device comes back
};

// How often a hub looks at its rooms' fates: a game nobody watches stops
// within half as long again as its idle time, and never more than a minute
// goes by.
std::int64_t sweep_seconds(const Lifetimes& lifetimes);

// A request that changes nothing: why, and the key wait it named (a key's).
struct Refusal {
    std::string reason;
    std::optional<std::int64_t> wait{};
    bool operator==(const Refusal&) const = default;
};

// The request waits until the room's game stands at a key wait.
struct Later {
    bool operator==(const Later&) const = default;
};

// What a request becomes: an event to store, a refusal, or a wait for the game.
using Decision = std::variant<Event, Refusal, Later>;

// What the room does with itself at a sweep.
enum class Fate {
    keep,
    expire, // gone for good: its devices are told, the store removes it
    rest,   // nobody watches: its game stops and the hub lets go of it
};

// How a seat looks to one device.
enum class SeatView { free, yours, taken };

class Room {
  public:
    Room(std::string code, std::int64_t seed, Lifetimes lifetimes, std::int64_t now);

    // The event that makes a room: its creator holds seat 1 and is the host.
    static Event founding(std::string device);

    // The journal's next event, whoever stored it; `now` counts as activity.
    void apply(const Event& e, std::int64_t now);

    // The game's report, once it owes none: where it stands. An applied key
    // moves it on, and so does its loss (stopped, or it could not go on).
    void game_at(const GameReport& at);
    void game_lost();
    const std::optional<GameReport>& game() const { return game_; }

    // A connected device's request (for a join, `device` is the digest of
    // the token the joiner will be given). Create and rejoin are not a
    // room's requests (see knows).
    Decision decide(const std::string& device, const Message& request) const;
    // An event the room owes by itself: its end, once its game has ended.
    std::optional<Event> due(std::int64_t now) const;

    // Who is connected: a device may be on several connections.
    void arrived(const std::string& device);
    void departed(const std::string& device, std::int64_t now);

    // How long the store keeps the room after storing e, unless something
    // else happens in it.
    std::int64_t keep_seconds(const Event& e, std::int64_t now) const;
    Fate fate(std::int64_t now) const;

    const std::string& code() const { return code_; }
    std::int64_t seed() const { return seed_; }
    const std::vector<Answer>& answers() const { return answers_; }
    bool ended() const { return ended_at_ > 0; }
    bool knows(const std::string& device) const { return devices_.count(device) > 0; }
    bool is_host(const std::string& device) const { return device == host_; }
    SeatView seat_view(int seat, const std::string& device) const;

  private:
    bool over() const;
    int free_seat() const;
    // The device that answers player's key waits: the holder of that seat,
    // or the host for the title, the instructions and seats nobody holds.
    const std::string& answerer(int player) const;
    Decision key(const std::string& device, const Key& k) const;
    Decision quit(const std::string& device) const;

    std::string code_;
    std::int64_t seed_;
    Lifetimes lifetimes_;
    std::string host_;
    std::array<std::string, kSeats + 1> holders_; // [1..4]; empty: free
    std::set<std::string> devices_;
    std::vector<Answer> answers_;
    std::int64_t ended_at_ = 0;
    std::optional<GameReport> game_;
    std::map<std::string, int> connected_; // device: its connections
    std::int64_t last_activity_;
    std::int64_t unwatched_since_;
};

} // namespace rooms
