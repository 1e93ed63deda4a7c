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
#include <string_view>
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
    std::int64_t away_seconds = 30;       // a device gone this long is away: its seat may
                                          // be played for, the host's rights pass
    std::size_t room_devices = 16;        // a room's connections: beyond, a join is refused
    bool sole_server = true;              // this server hears every connection: a device not back
                                          // since it read the room is gone (not so with Redis)
};

// How often a hub looks at its rooms' fates: a game nobody watches stops
// within half as long again as its idle time, and never more than a minute
// goes by.
std::int64_t sweep_seconds(const Lifetimes& lifetimes);

// At most 20 characters, none a control character, no blank at either end
// ("" is no name): why a name is not one, or nullopt.
std::optional<std::string> name_problem(std::string_view name);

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

// A request that changes the room but is no journal line: a watcher's
// coming, renaming and leaving.
struct Aside {
    enum What { watch, rename, leave } what;
    bool operator==(const Aside&) const = default;
};

// The device's connection is closed with this code and reason.
struct Shut {
    std::uint16_t code;
    std::string reason;
    bool operator==(const Shut&) const = default;
};

// What a request becomes: an event to store, a refusal, a wait for the
// game, a change kept only here, or the connection's end.
using Decision = std::variant<Event, Refusal, Later, Aside, Shut>;

// What the room does with itself at a sweep.
enum class Fate {
    keep,
    expire, // gone for good: its devices are told, the store removes it
    rest,   // nobody watches: its game stops and the hub lets go of it
};

// A seat's holder, as the strip shows it.
struct Holder {
    std::string device;
    std::string name;
    bool connected;
    bool away;
};

class Room {
  public:
    Room(std::string code, std::int64_t seed, Lifetimes lifetimes, std::int64_t now);

    // The event that makes a room: its creator holds seat 1 and is the host.
    static Event founding(std::string device, std::string name = "");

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
    Decision decide(const std::string& device, const Message& request, std::int64_t now) const;
    // An event the room owes by itself: its end, once its game has ended;
    // the host's rights passed on from a device away or gone; a seat
    // played for given back to its holder.
    std::optional<Event> due(std::int64_t now) const;
    // When something about who is away changes by itself, after now.
    std::optional<std::int64_t> next_change(std::int64_t now) const;

    // Who is connected: a device may be on several connections. A watcher
    // (no journal line) is named as it arrives and forgotten as it goes.
    void arrived(const std::string& device);
    void departed(const std::string& device, std::int64_t now);
    void named(const std::string& device, const std::string& name);
    // Read from the store by the sole server: every device is gone from now
    // until it comes back.
    void gone_since(std::int64_t now);

    // How long the store keeps the room after storing e, unless something
    // else happens in it.
    std::int64_t keep_seconds(const Event& e, std::int64_t now) const;
    Fate fate(std::int64_t now) const;

    const std::string& code() const { return code_; }
    std::int64_t seed() const { return seed_; }
    int game_number() const { return game_number_; }
    int players() const { return players_; }
    const std::vector<Answer>& answers() const { return answers_; }
    bool ended() const { return ended_at_ > 0; }
    bool knows(const std::string& device) const { return devices_.count(device) > 0; }
    bool is_host(const std::string& device) const { return device == host_; }
    const std::string& host() const { return host_; }
    // The holder of a seat (nullopt: nobody), and who plays for it.
    std::optional<Holder> holder(int seat, std::int64_t now) const;
    std::optional<Holder> stand_in(int seat, std::int64_t now) const;
    // A device's lowest seat, 0 for none.
    int seat_of(const std::string& device) const;
    const std::string& name_of(const std::string& device) const;
    bool connected(const std::string& device) const { return connected_.count(device) > 0; }
    bool away(const std::string& device, std::int64_t now) const;
    // Connected devices that hold no seat.
    int watchers() const;
    std::size_t connections() const;

  private:
    bool over() const;
    int free_seat() const;
    // The device that answers player's key waits: who plays for that seat,
    // its holder, or the host for the title, the instructions and seats
    // nobody holds.
    const std::string& answerer(int player) const;
    Decision join(const std::string& device, const Join& j) const;
    Decision key(const std::string& device, const Key& k) const;
    Decision quit(const std::string& device) const;
    Decision play_for(const std::string& device, int seat, std::int64_t now) const;
    Decision rematch(const std::string& device, std::int64_t game, std::int64_t now) const;
    std::optional<Event> host_due(std::int64_t now) const;
    void counted(const Event& key);
    Holder holder_of(const std::string& device, std::int64_t now) const;

    std::string code_;
    std::int64_t seed_;
    Lifetimes lifetimes_;
    std::string host_;
    std::array<std::string, kSeats + 1> holders_;  // [1..4]; empty: free
    std::array<std::string, kSeats + 1> stand_in_; // [1..4]; who plays for the seat
    std::set<std::string> devices_;
    std::map<std::string, std::string> names_; // devices with a name, watchers too
    std::vector<Answer> answers_;
    int game_number_ = 1;
    int players_ = 0; // the current game's count, once its title is answered
    std::int64_t ended_at_ = 0;
    std::optional<GameReport> game_;
    std::map<std::string, int> connected_;        // device: its connections
    std::map<std::string, std::int64_t> gone_;    // device: since when it has none
    std::map<int, std::int64_t> back_after_wait_; // seat: its holder is back, and answers
                                                  // the key waits after this one
    // In back_after_wait_: the holder came back between key waits; the wait
    // after which it answers is set when the game reports where it is.
    static constexpr std::int64_t kBackAfterNextReport = INT64_MAX;
    std::set<std::string> asked_; // who asked for a rematch of this game
    std::int64_t last_activity_;
    std::int64_t unwatched_since_;
};

} // namespace rooms
