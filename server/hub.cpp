#include "server/hub.h"

#include <ctime>
#include <deque>
#include <iostream>
#include <optional>
#include <set>

#include "server/codes.h"
#include "server/connection.h"
#include "server/hubs.h"
#include "server/room_journal.h"

namespace rooms {
namespace {

std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Why a device is closed, where it is more than a word.
const std::string kBusy = "the server runs as many games as it can: try again in a moment";
const std::string kNotKept = "the room could not be stored just now: try again";

std::string damaged(std::size_t keys) {
    return "the room's journal is damaged: only its first " + std::to_string(keys) +
           " keys could be read";
}

} // namespace

struct Hub::Live {
    struct Request {
        std::weak_ptr<Connection> from;
        Message message;
    };

    Live(Hub& hub, const std::string& code, std::int64_t seed, std::size_t lines)
        : room(code, seed, hub.lifetimes_, now()),
          journal(hub.store_, code, lines,
                  {.applied = [&hub, this](const Event& e) { hub.applied(*this, e); },
                   .lost = [&hub, code](Loss why) { hub.lost(code, why); },
                   .settled = [&hub, this] { hub.pump(*this); }}),
          retry(hub.io_), away_timer(hub.io_) {}

    Room room;
    RoomJournal journal;
    bool damaged = false;  // read from a damaged journal: shown, never held
    RoomLimits::Slot slot; // its game's place among the process's, once it has one
    std::unique_ptr<GameProcess> game;
    std::set<std::shared_ptr<Connection>> connections;
    std::deque<Request> requests;
    std::optional<Request> current; // the request whose event is being stored
    // An event the room owes itself that the store could not keep is tried
    // again a moment later; its requests wait meanwhile.
    boost::asio::steady_timer retry;
    bool holding = false;
    boost::asio::steady_timer away_timer; // when someone turns away, by the clock
    std::set<std::string> told_away;      // seated devices the room was told are away
};

Hub::Hub(boost::asio::io_context& io, Store& store, Lifetimes lifetimes, RoomLimits& limits,
         std::size_t shard, std::size_t shards)
    : io_(io), store_(store), lifetimes_(lifetimes), limits_(limits), shard_(shard),
      shards_(shards), sweeper_(io), starter_(io, shard) {
    store_.on_heard([this](const std::string& code, std::size_t index, std::string line) {
        const auto at = rooms_.find(code);
        if (at != rooms_.end()) at->second->journal.heard(index, std::move(line));
    });
    sweep();
}

Hub::~Hub() {
    store_.on_heard({});
}

// A room from its journal as the store holds it, up to its last good line:
// null when even its header cannot be read.
std::unique_ptr<Hub::Live> Hub::build(const std::string& code, const Store::Journal& journal) {
    const Store::Lines& lines = journal.lines;
    std::int64_t seed = 0, created = 0;
    if (lines.empty() || !parse_header(lines[0], seed, created)) {
        std::cerr << "quillmarsh-server: " << code << ": its journal's header is damaged\n";
        return nullptr;
    }
    auto live = std::make_unique<Live>(*this, code, seed, lines.size());
    live->damaged = journal.damaged;
    const std::int64_t t = now();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto event = parse_line(lines[i]);
        if (!event) {
            std::cerr << "quillmarsh-server: " << code << ": line " << i + 1
                      << " is not an event; the room is damaged there\n";
            live->damaged = true;
            break;
        }
        live->room.apply(*event, t);
    }
    // A server alone hears every connection: a device is gone from now
    // until it comes back.
    if (lifetimes_.sole_server) live->room.gone_since(t);
    return live;
}

// The room with that code: held here, or opened from the store (every
// request for it waits for the one read). A damaged room is shown to the
// requests that waited for it and let go of.
void Hub::find(const std::string& code, Found then) {
    const auto at = rooms_.find(code);
    if (at != rooms_.end()) return then(at->second.get(), false);
    auto& waiting = opening_[code];
    waiting.push_back(std::move(then));
    if (waiting.size() > 1) return;
    store_.open(code, [this, code](std::optional<Store::Journal> journal) {
        auto waiters = std::move(opening_[code]);
        opening_.erase(code);
        std::unique_ptr<Live> built = journal ? build(code, *journal) : nullptr;
        const bool damaged = journal && (!built || built->damaged);
        Live* live = built.get();
        if (live && !damaged) {
            rooms_.emplace(code, std::move(built));
            watch_away(*live);
        } else
            store_.forget(code);
        for (auto& w : waiters)
            w(damaged || rooms_.count(code) ? live : nullptr, damaged);
    });
}

void Hub::received(const std::shared_ptr<Connection>& from, Message message) {
    if (from->room.empty()) {
        if (auto* c = std::get_if<Create>(&message)) return create(from, c->name);
        if (auto* j = std::get_if<Join>(&message)) return join(from, *j);
        if (auto* r = std::get_if<Rejoin>(&message)) return rejoin(from, *r);
        return shut(from, Closing::malformed, "join a room first");
    }
    if (std::holds_alternative<Create>(message) || std::holds_alternative<Join>(message) ||
        std::holds_alternative<Rejoin>(message))
        return shut(from, Closing::malformed, "already in a room");
    const auto at = rooms_.find(from->room);
    if (at == rooms_.end()) return;
    queue(*at->second, from, std::move(message));
}

// A name a device comes in with is one by the room's rules, or its
// connection is closed as a malformed message's.
bool Hub::named(const std::shared_ptr<Connection>& from, const std::string& name) {
    const auto problem = name_problem(name);
    if (problem) shut(from, Closing::malformed, "malformed message: " + *problem);
    return !problem;
}

// A new room, unless its address has made its share of rooms this minute or
// every game's place is taken.
void Hub::create(const std::shared_ptr<Connection>& from, const std::string& name) {
    if (!named(from, name)) return;
    if (!limits_.may_create(from->peer()))
        return shut(from, Closing::no_new_room,
                    "too many rooms made from your address: try again in a minute");
    RoomLimits::Slot slot = limits_.game();
    if (!slot)
        return shut(from, Closing::no_new_room,
                    "the server runs as many games as it can: no new room now");
    make_room(from, std::move(slot), name);
}

void Hub::make_room(const std::shared_ptr<Connection>& from, RoomLimits::Slot slot,
                    const std::string& name) {
    std::string code = random_code();
    while (rooms_.count(code) || opening_.count(code) || shard_of(code, shards_) != shard_)
        code = random_code();
    const std::int64_t t = now();
    Live& live = *rooms_.emplace(code, std::make_unique<Live>(*this, code, t, 0)).first->second;
    live.slot = std::move(slot);
    const std::string token = random_token();
    const Event join = Room::founding(token_digest(token), name);
    std::weak_ptr<Connection> weak = from;
    store_.follow(code);
    live.journal.make(header_line(t, t), join, live.room.keep_seconds(join, t),
                      [this, code, join, token, weak, name](Stored result) {
                          if (result != Stored::kept) {
                              RoomLimits::Slot slot = std::move(rooms_.at(code)->slot);
                              rooms_.erase(code);
                              store_.forget(code);
                              auto c = weak.lock();
                              if (!c) return;
                              // behind: the code is another room's
                              if (result == Stored::behind)
                                  return make_room(c, std::move(slot), name);
                              return shut(c, Closing::no_new_room,
                                          "the server cannot store a new room now");
                          }
                          if (auto c = weak.lock()) bind(*rooms_.at(code), c, join.device, token);
                      });
}

void Hub::join(const std::shared_ptr<Connection>& from, const Join& j) {
    if (!named(from, j.name)) return;
    std::weak_ptr<Connection> weak = from;
    find(j.room, [this, weak, j](Live* live, bool damaged) {
        const auto c = weak.lock();
        if (!c) return;
        if (damaged) return show_damaged(c, live, "");
        if (!live) return shut(c, Closing::no_room, "no such room");
        if (!game_place(*live)) return shut(c, Closing::again, kBusy);
        queue(*live, c, j);
    });
}

void Hub::rejoin(const std::shared_ptr<Connection>& from, const Rejoin& r) {
    if (!named(from, r.name)) return;
    std::weak_ptr<Connection> weak = from;
    find(r.room,
         [this, weak, device = token_digest(r.token), name = r.name](Live* live, bool damaged) {
             const auto c = weak.lock();
             if (!c) return;
             if (damaged) return show_damaged(c, live, device);
             if (!live) return shut(c, Closing::no_room, "no such room");
             if (!live->room.knows(device)) return shut(c, Closing::wrong_token, "wrong token");
             if (!game_place(*live)) return shut(c, Closing::again, kBusy);
             bind(*live, c, device, "");
             // A name changed while away comes with the device.
             if (live->room.name_of(device) != name) queue(*live, c, Name{name});
         });
}

// A damaged room as it was up to its last good line, as the device sees it
// (a device whose join was lost with the rest sees it as a watcher), and why
// that is all.
void Hub::show_damaged(const std::shared_ptr<Connection>& c, const Live* live,
                       const std::string& device) {
    if (live) {
        c->send(welcome_message(live->room.code(), ""));
        c->send(room_message(live->room, device, now()));
    }
    shut(c, Closing::damaged, damaged(live ? live->room.answers().size() : 0));
}

// A room's game needs a place among the process's running games, held from
// when a device comes for it until its game has ended (a finished room runs
// none) or the room is let go of.
bool Hub::game_place(Live& live) {
    if (live.room.ended() || live.slot) return true;
    live.slot = limits_.game();
    return static_cast<bool>(live.slot);
}

// Closes a connection with a reason and forgets it.
void Hub::shut(const std::shared_ptr<Connection>& c, Closing code, const std::string& reason) {
    c->close(code, reason);
    closed(c);
}

void Hub::bind(Live& live, const std::shared_ptr<Connection>& c, const std::string& device,
               const std::string& token) {
    c->room = live.room.code();
    c->device = device;
    const bool arriving = !live.room.connected(device);
    if (live.connections.insert(c).second) live.room.arrived(device);
    c->send(welcome_message(live.room.code(), token));
    c->send(room_message(live.room, device, now()));
    if (!live.game && !live.room.ended())
        start_game(live);
    else if (const auto& at = live.room.game(); at && !at->ended)
        c->send(wait_message(*at));
    if (arriving && live.told_away.erase(device))
        tell(live, notice_message("back", live.room.name_of(device), live.room.seat_of(device)));
    tell_seats(live);
    watch_away(live);
    pump(live); // a seat given back, the host's rights passed to one here again
}

void Hub::closed(const std::shared_ptr<Connection>& connection) {
    if (connection->room.empty()) return;
    const auto at = rooms_.find(connection->room);
    connection->room.clear();
    if (at == rooms_.end()) return;
    Live& live = *at->second;
    if (!live.connections.erase(connection)) return;
    live.room.departed(connection->device, now());
    tell_seats(live);
    watch_away(live);
}

void Hub::queue(Live& live, const std::shared_ptr<Connection>& from, Message message) {
    live.requests.push_back({from, std::move(message)});
    pump(live);
}

// Takes the room's requests in order, one at a time: each waits for the
// last one's event to be stored, and a key for the game to reach its wait.
void Hub::pump(Live& live) {
    while (!live.journal.busy() && !live.holding) {
        live.current.reset();
        if (const auto owed = live.room.due(now())) return store(live, *owed, {});
        if (live.requests.empty()) return;
        const auto from = live.requests.front().from.lock();
        if (!from) {
            live.requests.pop_front();
            continue;
        }
        const Message& message = live.requests.front().message;
        const bool joining = std::holds_alternative<Join>(message);
        const std::string token = joining ? random_token() : std::string();
        const std::string device = joining ? token_digest(token) : from->device;
        const Decision decision = live.room.decide(device, message, now());
        if (std::holds_alternative<Later>(decision)) {
            if (!live.game) start_game(live);
            return; // the game's next report pumps again
        }
        live.current = std::move(live.requests.front());
        live.requests.pop_front();
        if (const auto* refusal = std::get_if<Refusal>(&decision)) {
            from->send(refused_message(*refusal));
            continue;
        }
        if (const auto* end = std::get_if<Shut>(&decision)) {
            shut(from, static_cast<Closing>(end->code), end->reason);
            continue;
        }
        if (const auto* a = std::get_if<Aside>(&decision)) {
            if (a->what == Aside::watch) from->device = device;
            aside(live, from, a->what);
            continue;
        }
        const Event& event = std::get<Event>(decision);
        if (event.type == Event::rematch && !game_place(live)) { // its game needs a place
            from->send(refused_message({kBusy}));
            continue;
        }
        std::function<void()> then;
        std::weak_ptr<Connection> weak = from;
        if (joining)
            then = [this, &live, weak, device, token] {
                if (auto c = weak.lock()) bind(live, c, device, token);
            };
        else if (std::holds_alternative<Leave>(live.current->message))
            then = [this, weak] {
                if (auto c = weak.lock()) shut(c, Closing::normal, "left the room");
            };
        return store(live, event, std::move(then));
    }
}

// What the room does with a request that is no line of its journal.
void Hub::aside(Live& live, const std::shared_ptr<Connection>& from, Aside::What what) {
    const Message& m = live.current->message;
    const std::string& device = from->device;
    switch (what) {
    case Aside::watch: // a watcher: no token, for it has nothing to come back to
        live.room.named(device, std::get<Join>(m).name);
        tell(live, notice_message("joined", std::get<Join>(m).name, 0));
        return bind(live, from, device, "");
    case Aside::rename:
        live.room.named(device, std::get<Name>(m).name);
        return tell_seats(live);
    case Aside::leave:
        tell(live, notice_message("left", live.room.name_of(device), 0));
        return shut(from, Closing::normal, "left the room");
    }
}

// Stores the event; only once it is kept does it change the room and reach
// the devices. Where another server appended first, the request is taken
// again once this one has caught up.
void Hub::store(Live& live, const Event& event, std::function<void()> then) {
    live.journal.append(event, live.room.keep_seconds(event, now()),
                        [this, &live, then = std::move(then)](Stored result) {
                            if (result == Stored::behind && live.current)
                                live.requests.push_front(std::move(*live.current));
                            if (result == Stored::failed) not_kept(live);
                            live.current.reset();
                            if (result == Stored::kept && then) then();
                        });
}

// The store could not keep the event now: nothing changed. The device that
// asked is told to come back (and try again); an event the room owes itself
// is tried again in a second.
void Hub::not_kept(Live& live) {
    if (live.current) {
        if (auto c = live.current->from.lock()) shut(c, Closing::again, kNotKept);
        return;
    }
    live.holding = true;
    live.retry.expires_after(std::chrono::seconds(1));
    live.retry.async_wait([this, &live](boost::system::error_code ec) {
        if (ec) return; // the room is gone
        live.holding = false;
        pump(live);
    });
}

void Hub::applied(Live& live, const Event& e) {
    const Room& room = live.room;
    // Who left, named before the room forgets them.
    const std::string leaving = e.type == Event::leave ? room.name_of(e.device) : std::string();
    const int leaving_seat = e.type == Event::leave ? room.seat_of(e.device) : 0;
    const int players = room.players();
    live.room.apply(e, now());
    switch (e.type) {
    case Event::key:
        if (live.game) live.game->send(e.codes);
        tell(live, key_message(e));
        if (room.players() != players) tell_seats(live); // the title's count: seats given up
        return;
    case Event::end:
        return tell(live, ended_message());
    case Event::rematch: // every device moves to the next game together
        live.game.reset();
        for (const auto& c : live.connections)
            c->send(room_message(room, c->device, now()));
        return start_game(live);
    case Event::join:
        tell(live, notice_message("joined", e.name, e.seat));
        break;
    case Event::leave:
        tell(live, notice_message("left", leaving, leaving_seat));
        break;
    case Event::host:
        tell(live, notice_message("host", room.name_of(e.device), room.seat_of(e.device)));
        break;
    case Event::play:
        tell(live, notice_message("plays_for", room.name_of(e.device), e.seat));
        break;
    case Event::ask:
        return tell(live,
                    notice_message("rematch", room.name_of(e.device), room.seat_of(e.device)));
    case Event::back:
        if (const auto h = room.holder(e.seat, 0))
            tell(live, notice_message("seat_back", h->name, e.seat));
        break;
    default:
        break;
    }
    tell_seats(live);
}

void Hub::tell(Live& live, const std::string& message) {
    for (const auto& c : live.connections)
        c->send(message);
}

// Every device the room's seats as it sees them.
void Hub::tell_seats(Live& live) {
    const std::int64_t t = now();
    for (const auto& c : live.connections)
        c->send(seats_message(live.room, c->device, t));
}

// Arms the room's clock for the next device to turn away.
void Hub::watch_away(Live& live) {
    const auto next = live.room.next_change(now());
    if (!next) return;
    live.away_timer.expires_at(std::chrono::steady_clock::now() +
                               std::chrono::seconds(*next - now()));
    live.away_timer.async_wait([this, code = live.room.code()](boost::system::error_code ec) {
        if (!ec) went_away(code);
    });
}

// Someone's 30 s are up: every device sees them away, and the host's rights
// may pass.
void Hub::went_away(const std::string& code) {
    const auto at = rooms_.find(code);
    if (at == rooms_.end()) return;
    Live& live = *at->second;
    const std::int64_t t = now();
    for (int s = 1; s <= kSeats; ++s) {
        const auto h = live.room.holder(s, t);
        if (h && h->away && live.room.seat_of(h->device) == s &&
            live.told_away.insert(h->device).second)
            tell(live, notice_message("away", h->name, s));
    }
    tell_seats(live);
    watch_away(live);
    pump(live);
}

// The game starts in the background from the room's record; the room's
// requests that need it wait for its first report.
void Hub::start_game(Live& live) {
    if (!live.slot) live.slot = limits_.game(); // held already where a device came
    if (!live.slot) return;
    live.game = std::make_unique<GameProcess>(
        starter_, live.room.seed(), live.room.answers(),
        GameProcess::Listener{.reached = [this, &live](const GameReport& at) { reached(live, at); },
                              .lost =
                                  [&live] {
                                      live.game.reset();
                                      live.room.game_lost();
                                      if (live.room.game()) live.slot = {}; // it ended
                                  }});
}

void Hub::reached(Live& live, const GameReport& at) {
    live.room.game_at(at);
    if (!at.ended) {
        const std::string m = wait_message(at);
        for (const auto& c : live.connections)
            c->send(m);
    }
    pump(live);
}

// Every so often (a minute at most): finished and idle rooms go, and rooms
// nobody watches are let go of here (their games stop) until a device comes
// back.
void Hub::sweep() {
    const std::int64_t t = now();
    std::vector<std::string> expired, rested;
    for (auto& [code, live] : rooms_) {
        if (live->journal.busy()) continue;
        switch (live->room.fate(t)) {
        case Fate::expire:
            expired.push_back(code);
            break;
        case Fate::rest:
            if (live->requests.empty()) rested.push_back(code);
            break;
        case Fate::keep:
            break;
        }
    }
    for (const auto& code : expired)
        drop(code, Closing::expired, "the room has expired", true);
    for (const auto& code : rested)
        drop(code, Closing::expired, "", false);
    sweeper_.expires_after(std::chrono::seconds(sweep_seconds(lifetimes_)));
    sweeper_.async_wait([this](boost::system::error_code ec) {
        if (!ec) sweep();
    });
}

// The room cannot be held here: its devices are told why.
void Hub::lost(const std::string& code, Loss why) {
    switch (why) {
    case Loss::expired:
        return drop(code, Closing::expired, "the room has expired", false);
    case Loss::damaged: {
        const auto at = rooms_.find(code);
        return drop(code, Closing::damaged,
                    damaged(at != rooms_.end() ? at->second->room.answers().size() : 0), false);
    }
    case Loss::reread:
        return drop(code, Closing::again, "the room is read again from its store: come back",
                    false);
    }
}

// Lets go of the room here, closing its devices, and (remove) for good.
void Hub::drop(const std::string& code, Closing closing, const std::string& why, bool remove) {
    const auto at = rooms_.find(code);
    if (at == rooms_.end()) return;
    auto connections = at->second->connections;
    rooms_.erase(at);
    for (const auto& c : connections) {
        c->room.clear();
        c->close(closing, why);
    }
    if (remove)
        store_.remove(code);
    else
        store_.forget(code);
}

} // namespace rooms
