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
                   .lost = [&hub, code](const char* why) { hub.drop(code, why, false); },
                   .settled = [&hub, this] { hub.pump(*this); }}) {}

    Room room;
    RoomJournal journal;
    std::unique_ptr<GameProcess> game;
    std::set<std::shared_ptr<Connection>> connections;
    std::deque<Request> requests;
    std::optional<Request> current; // the request whose event is being stored
};

Hub::Hub(boost::asio::io_context& io, Store& store, Lifetimes lifetimes, std::size_t shard,
         std::size_t shards)
    : io_(io), store_(store), lifetimes_(lifetimes), shard_(shard), shards_(shards), sweeper_(io),
      starter_(io, shard) {
    store_.on_heard([this](const std::string& code, std::size_t index, std::string line) {
        const auto at = rooms_.find(code);
        if (at != rooms_.end()) at->second->journal.heard(index, std::move(line));
    });
    sweep();
}

Hub::~Hub() {
    store_.on_heard({});
}

// A room from its journal as the store holds it.
std::unique_ptr<Hub::Live> Hub::build(const std::string& code, const Store::Lines& lines) {
    std::int64_t seed = 0, created = 0;
    if (lines.empty() || !parse_header(lines[0], seed, created)) {
        std::cerr << "quillmarsh-server: " << code << ": not a room's journal, left alone\n";
        return nullptr;
    }
    auto live = std::make_unique<Live>(*this, code, seed, lines.size());
    const std::int64_t t = now();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto event = parse_line(lines[i]);
        if (!event) {
            std::cerr << "quillmarsh-server: " << code << ": line " << i + 1
                      << " is not an event, room left alone\n";
            return nullptr;
        }
        live->room.apply(*event, t);
    }
    return live;
}

// The room with that code: held here, or opened from the store (every
// request for it waits for the one read).
void Hub::find(const std::string& code, std::function<void(Live*)> then) {
    const auto at = rooms_.find(code);
    if (at != rooms_.end()) return then(at->second.get());
    auto& waiting = opening_[code];
    waiting.push_back(std::move(then));
    if (waiting.size() > 1) return;
    store_.open(code, [this, code](std::optional<Store::Lines> lines) {
        auto waiters = std::move(opening_[code]);
        opening_.erase(code);
        Live* live = nullptr;
        if (lines) {
            if (auto built = build(code, *lines))
                live = rooms_.emplace(code, std::move(built)).first->second.get();
        }
        if (!live) store_.forget(code);
        for (auto& w : waiters)
            w(rooms_.count(code) ? live : nullptr);
    });
}

void Hub::received(const std::shared_ptr<Connection>& from, Message message) {
    if (from->room.empty()) {
        if (std::holds_alternative<Create>(message)) return create(from);
        if (auto* j = std::get_if<Join>(&message)) return join(from, j->room);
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

void Hub::create(const std::shared_ptr<Connection>& from) {
    std::string code = random_code();
    while (rooms_.count(code) || opening_.count(code) || shard_of(code, shards_) != shard_)
        code = random_code();
    const std::int64_t t = now();
    Live& live = *rooms_.emplace(code, std::make_unique<Live>(*this, code, t, 0)).first->second;
    const std::string token = random_token();
    const Event join = Room::founding(token_digest(token));
    std::weak_ptr<Connection> weak = from;
    store_.follow(code);
    live.journal.make(header_line(t, t), join, live.room.keep_seconds(join, t),
                      [this, code, join, token, weak](Stored result) {
                          if (result != Stored::kept) {
                              rooms_.erase(code);
                              store_.forget(code);
                              auto c = weak.lock();
                              if (!c) return;
                              // behind: the code is another room's
                              if (result == Stored::behind) return create(c);
                              return c->close(Closing::normal, "the room could not be kept");
                          }
                          if (auto c = weak.lock()) bind(*rooms_.at(code), c, join.device, token);
                      });
}

void Hub::join(const std::shared_ptr<Connection>& from, const std::string& code) {
    std::weak_ptr<Connection> weak = from;
    find(code, [this, weak, code](Live* live) {
        const auto c = weak.lock();
        if (!c) return;
        if (!live) return shut(c, Closing::no_room, "no such room");
        queue(*live, c, Join{code});
    });
}

void Hub::rejoin(const std::shared_ptr<Connection>& from, const Rejoin& r) {
    std::weak_ptr<Connection> weak = from;
    find(r.room, [this, weak, device = token_digest(r.token)](Live* live) {
        const auto c = weak.lock();
        if (!c) return;
        if (!live) return shut(c, Closing::no_room, "no such room");
        if (!live->room.knows(device)) return shut(c, Closing::wrong_token, "wrong token");
        bind(*live, c, device, "");
    });
}

// Closes a connection with a reason and forgets it.
void Hub::shut(const std::shared_ptr<Connection>& c, Closing code, const char* reason) {
    c->close(code, reason);
    closed(c);
}

void Hub::bind(Live& live, const std::shared_ptr<Connection>& c, const std::string& device,
               const std::string& token) {
    c->room = live.room.code();
    c->device = device;
    if (live.connections.insert(c).second) live.room.arrived(device);
    c->send(welcome_message(live.room.code(), token));
    c->send(room_message(live.room, device));
    if (!live.game)
        start_game(live);
    else if (const auto& at = live.room.game(); at && !at->ended)
        c->send(wait_message(*at));
}

void Hub::closed(const std::shared_ptr<Connection>& connection) {
    if (connection->room.empty()) return;
    const auto at = rooms_.find(connection->room);
    connection->room.clear();
    if (at == rooms_.end()) return;
    Live& live = *at->second;
    if (live.connections.erase(connection)) live.room.departed(connection->device, now());
}

void Hub::queue(Live& live, const std::shared_ptr<Connection>& from, Message message) {
    live.requests.push_back({from, std::move(message)});
    pump(live);
}

// Takes the room's requests in order, one at a time: each waits for the
// last one's event to be stored, and a key for the game to reach its wait.
void Hub::pump(Live& live) {
    while (!live.journal.busy()) {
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
        const Decision decision = live.room.decide(device, message);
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
        return store(live, std::get<Event>(decision), std::move(then));
    }
}

// Stores the event; only once it is kept does it change the room and reach
// the devices. Where another server appended first, the request is taken
// again once this one has caught up.
void Hub::store(Live& live, const Event& event, std::function<void()> then) {
    live.journal.append(event, live.room.keep_seconds(event, now()),
                        [&live, then = std::move(then)](Stored result) {
                            if (result == Stored::behind && live.current)
                                live.requests.push_front(std::move(*live.current));
                            live.current.reset();
                            if (result == Stored::kept && then) then();
                        });
}

void Hub::applied(Live& live, const Event& e) {
    live.room.apply(e, now());
    std::string shared;
    switch (e.type) {
    case Event::key:
        if (live.game) live.game->send(e.codes);
        shared = key_message(e);
        break;
    case Event::end:
        shared = ended_message();
        break;
    default:
        for (const auto& c : live.connections)
            c->send(seats_message(live.room, c->device));
        return;
    }
    for (const auto& c : live.connections)
        c->send(shared);
}

// The game starts in the background from the room's record; the room's
// requests that need it wait for its first report.
void Hub::start_game(Live& live) {
    live.game = std::make_unique<GameProcess>(
        starter_, live.room.seed(), live.room.answers(),
        GameProcess::Listener{.reached = [this, &live](const GameReport& at) { reached(live, at); },
                              .lost =
                                  [&live] {
                                      live.game.reset();
                                      live.room.game_lost();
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

// Once a minute: finished and idle rooms go, and rooms nobody watches are
// let go of here (their games stop) until a device comes back.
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
        drop(code, "the room has expired", true);
    for (const auto& code : rested)
        drop(code, "", false);
    sweeper_.expires_after(std::chrono::seconds(
        std::min<std::int64_t>(60, std::max<std::int64_t>(1, lifetimes_.finished_seconds / 2))));
    sweeper_.async_wait([this](boost::system::error_code ec) {
        if (!ec) sweep();
    });
}

// Lets go of the room here, closing its devices, and (remove) for good.
void Hub::drop(const std::string& code, const char* why, bool remove) {
    const auto at = rooms_.find(code);
    if (at == rooms_.end()) return;
    auto connections = at->second->connections;
    rooms_.erase(at);
    for (const auto& c : connections) {
        c->room.clear();
        c->close(Closing::expired, why);
    }
    if (remove)
        store_.remove(code);
    else
        store_.forget(code);
}

} // namespace rooms
