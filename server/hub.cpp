#include "server/hub.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <ctime>
#include <iostream>

#include "server/codes.h"
#include "server/connection.h"
#include "server/hubs.h"
#include "server/kinds.h"

namespace rooms {
namespace {

using nlohmann::json;

std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::string wait_message(const GameReport& w) {
    return json{
        {"type", "wait"}, {"wait", w.number}, {"kind", kind_name(w.kind)}, {"player", w.player}}
        .dump();
}

void refuse(Connection& c, const std::string& reason,
            std::optional<std::int64_t> wait = std::nullopt) {
    json m = {{"type", "refused"}, {"reason", reason}};
    if (wait) m["wait"] = *wait;
    c.send(m.dump());
}

} // namespace

struct Hub::Game {
    explicit Game(boost::asio::io_context& io) : socket(io) {}
    boost::asio::local::stream_protocol::socket socket; // open once the game runs
    GameReport incoming;
    std::deque<KeyBytes> out; // written in order once the game runs
    bool writing = false;
};

struct Hub::Live {
    Live(std::string code, std::int64_t seed, std::int64_t created)
        : room(std::move(code), seed, created) {}
    Room room;
    std::set<std::shared_ptr<Connection>> connections;
    std::shared_ptr<Game> game;
    GameReport wait;     // where the game is, once it has no report due
    int reports_due = 0; // reports the game still owes: one per key sent, one at start
    std::deque<Request> requests;
    std::optional<Request> current; // the request whose event is being stored
    bool busy = false;              // an event is being stored, or the room read
    std::size_t lines = 0;          // the journal's lines applied here, the header too
    std::size_t heard = 0;          // the lines the store is known to hold
    std::int64_t last_activity = 0;
    std::int64_t unwatched_since = 0;
};

Hub::Hub(boost::asio::io_context& io, Store& store, Lifetimes lifetimes, std::size_t shard,
         std::size_t shards)
    : io_(io), store_(store), lifetimes_(lifetimes), shard_(shard), shards_(shards), sweeper_(io),
      starter_(io, shard) {
    store_.on_heard([this](const std::string& code, std::size_t index, std::string line) {
        heard(code, index, std::move(line));
    });
    sweep();
}

Hub::~Hub() {
    store_.on_heard({});
}

std::unique_ptr<Hub::Live> Hub::build(StoredRoom& stored) const {
    std::int64_t seed = 0, created = 0;
    if (stored.lines.empty() || !parse_header(stored.lines[0], seed, created)) {
        std::cerr << "quillmarsh-server: " << stored.code << ": not a room's journal, left alone\n";
        return nullptr;
    }
    auto live = std::make_unique<Live>(stored.code, seed, created);
    for (std::size_t i = 1; i < stored.lines.size(); ++i) {
        const auto event = parse_line(stored.lines[i]);
        if (!event) {
            std::cerr << "quillmarsh-server: " << stored.code << ": line " << i + 1
                      << " is not an event, room left alone\n";
            return nullptr;
        }
        live->room.apply(*event);
    }
    live->lines = live->heard = stored.lines.size();
    live->last_activity = stored.modified;
    live->unwatched_since = now();
    return live;
}

void Hub::load() {
    for (StoredRoom& stored : store_.load())
        if (auto live = build(stored)) rooms_.emplace(stored.code, std::move(live));
}

// The room with that code: held here, or read from a shared store (every
// request for it waits for the one read).
void Hub::find(const std::string& code, std::function<void(Live*)> then) {
    const auto at = rooms_.find(code);
    if (at != rooms_.end()) return then(at->second.get());
    if (!store_.shared()) return then(nullptr);
    auto& waiting = opening_[code];
    waiting.push_back(std::move(then));
    if (waiting.size() > 1) return;
    store_.open(code, [this, code](std::optional<StoredRoom> stored) {
        auto waiters = std::move(opening_[code]);
        opening_.erase(code);
        Live* live = nullptr;
        if (stored) {
            if (auto built = build(*stored)) {
                built->last_activity = now();
                live = rooms_.emplace(code, std::move(built)).first->second.get();
            }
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
        from->close(Closing::malformed, "join a room first");
        closed(from);
        return;
    }
    if (std::holds_alternative<Create>(message) || std::holds_alternative<Join>(message) ||
        std::holds_alternative<Rejoin>(message)) {
        from->close(Closing::malformed, "already in a room");
        closed(from);
        return;
    }
    const auto at = rooms_.find(from->room);
    if (at == rooms_.end()) return;
    queue(*at->second, from, std::move(message));
}

void Hub::create(const std::shared_ptr<Connection>& from) {
    std::string code = random_code();
    while (rooms_.count(code) || shard_of(code, shards_) != shard_)
        code = random_code();
    const std::int64_t t = now();
    auto owned = std::make_unique<Live>(code, t, t);
    Live& live = *owned;
    live.last_activity = t;
    live.busy = true;
    rooms_.emplace(code, std::move(owned));
    const std::string token = random_token();
    Event join{.type = Event::join, .device = token_digest(token), .seat = 1};
    std::weak_ptr<Connection> weak = from;
    store_.follow(code);
    store_.append(code, 0, {header_line(t, t), to_line(join)}, lifetimes_.idle_seconds,
                  [this, code, join, token, weak](Stored result) {
                      const auto at = rooms_.find(code);
                      if (at == rooms_.end()) return;
                      Live& live = *at->second;
                      live.busy = false;
                      if (result != Stored::kept) {
                          rooms_.erase(at);
                          store_.forget(code);
                          auto c = weak.lock();
                          if (!c) return;
                          // behind: another process made a room of that code first
                          if (result == Stored::behind) return create(c);
                          c->close(Closing::normal, "the room could not be kept");
                          return;
                      }
                      live.lines = live.heard = 2;
                      live.room.apply(join);
                      if (auto c = weak.lock()) bind(live, c, join.device, token);
                      settle(live);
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

// Closes a connection with a reason and forgets it.
void Hub::shut(const std::shared_ptr<Connection>& c, Closing code, const char* reason) {
    c->close(code, reason);
    closed(c);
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

void Hub::bind(Live& live, const std::shared_ptr<Connection>& c, const std::string& device,
               const std::string& token) {
    c->room = live.room.code();
    c->device = device;
    live.connections.insert(c);
    json welcome = {{"type", "welcome"}, {"v", 1}, {"room", live.room.code()}};
    if (!token.empty()) welcome["token"] = token;
    c->send(welcome.dump());
    c->send(room_state(live, device));
    if (!live.game)
        start_game(live);
    else if (game_ready(live) && !live.wait.ended)
        c->send(wait_message(live.wait));
}

void Hub::closed(const std::shared_ptr<Connection>& connection) {
    if (connection->room.empty()) return;
    const auto at = rooms_.find(connection->room);
    connection->room.clear();
    if (at == rooms_.end()) return;
    Live& live = *at->second;
    live.connections.erase(connection);
    if (live.connections.empty()) live.unwatched_since = now();
}

void Hub::queue(Live& live, const std::shared_ptr<Connection>& from, Message message) {
    live.requests.push_back({from, std::move(message)});
    pump(live);
}

bool Hub::game_ready(const Live& live) const {
    return live.game && live.reports_due == 0;
}

// Takes the room's requests in order, one at a time: each waits for the
// last one's event to be stored, and a key for the game to reach its wait.
void Hub::pump(Live& live) {
    while (!live.busy) {
        live.current.reset();
        if (game_ready(live) && live.wait.ended && !live.room.ended()) {
            store(live, Event{.type = Event::end, .at = now()}, {});
            return;
        }
        if (live.requests.empty()) return;
        const Message& next = live.requests.front().message;
        const bool needs_game =
            std::holds_alternative<Key>(next) || std::holds_alternative<Quit>(next);
        if (needs_game && !live.room.ended() && !game_ready(live)) {
            if (!live.game) start_game(live);
            return; // the game's next report pumps again
        }
        live.current = std::move(live.requests.front());
        live.requests.pop_front();
        if (auto from = live.current->from.lock()) handle(live, from, live.current->message);
    }
}

void Hub::handle(Live& live, const std::shared_ptr<Connection>& from, const Message& message) {
    Room& room = live.room;
    if (auto* j = std::get_if<Join>(&message)) {
        const std::string token = random_token();
        Event e{.type = Event::join, .device = token_digest(token), .seat = room.free_seat()};
        std::weak_ptr<Connection> weak = from;
        store(live, e, [this, &live, weak, e, token] {
            if (auto c = weak.lock()) bind(live, c, e.device, token);
        });
        (void)j;
        return;
    }
    if (auto* k = std::get_if<Key>(&message)) return key(live, from, k->wait, k->codes);
    if (std::holds_alternative<TakeSeat>(message)) {
        if (room.ended()) return refuse(*from, "the game is over");
        const int seat = room.free_seat();
        if (seat == 0) return refuse(*from, "no free seat");
        return store(live, Event{.type = Event::take_seat, .device = from->device, .seat = seat},
                     {});
    }
    if (std::holds_alternative<Leave>(message)) {
        if (from->device == room.host()) return refuse(*from, "the host ends the game with quit");
        Event e{.type = Event::leave, .device = from->device};
        std::weak_ptr<Connection> weak = from;
        return store(live, e, [this, weak] {
            if (auto c = weak.lock()) {
                shut(c, Closing::normal, "left the room");
            }
        });
    }
    if (std::holds_alternative<Quit>(message)) {
        if (from->device != room.host()) return refuse(*from, "only the host ends the game");
        if (room.ended()) return refuse(*from, "the game is over");
        if (!quits_at(live.wait.kind)) return refuse(*from, "the game can be ended during a turn");
        return store(live, Event{.type = Event::key, .wait = live.wait.number, .codes = {'q'}}, {});
    }
}

void Hub::key(Live& live, const std::shared_ptr<Connection>& from, std::int64_t wait,
              std::vector<int> codes) {
    const Room& room = live.room;
    if (room.ended()) return refuse(*from, "the game is over", wait);
    if (wait != live.wait.number)
        return refuse(*from, "key wait " + std::to_string(wait) + " is not the one the game is at",
                      wait);
    if (room.answerer(live.wait.player) != from->device) {
        const std::string whose = live.wait.player == 0
                                      ? std::string("the host's")
                                      : "player " + std::to_string(live.wait.player) + "'s";
        return refuse(*from, "it is " + whose + " turn", wait);
    }
    store(live, Event{.type = Event::key, .wait = wait, .codes = std::move(codes)}, {});
}

// Stores the event; only once it is kept does it change the room and reach
// the devices. Where another process appended first, nothing is kept: this
// one catches up and takes the request again.
void Hub::store(Live& live, Event event, std::function<void()> then) {
    live.busy = true;
    const std::string code = live.room.code();
    store_.append(code, live.lines, {to_line(event)}, keep_seconds(live, event),
                  [this, code, event, then = std::move(then)](Stored result) {
                      const auto at = rooms_.find(code);
                      if (at == rooms_.end()) return;
                      Live& live = *at->second;
                      live.busy = false;
                      if (result == Stored::failed) {
                          std::cerr << "quillmarsh-server: " << code
                                    << ": could not store an event; room closed\n";
                          drop(code, "the room could not be kept", false);
                          return;
                      }
                      if (result == Stored::behind) {
                          if (live.current) live.requests.push_front(std::move(*live.current));
                          live.current.reset();
                          live.heard = std::max(live.heard, live.lines + 1);
                          return settle(live);
                      }
                      live.current.reset();
                      ++live.lines;
                      live.heard = std::max(live.heard, live.lines);
                      applied(live, event);
                      if (then) then();
                      settle(live);
                  });
}

// How long the store keeps the room unless something else happens in it.
std::int64_t Hub::keep_seconds(const Live& live, const Event& event) const {
    if (event.type == Event::end) return lifetimes_.finished_seconds;
    if (live.room.ended())
        return std::max<std::int64_t>(1,
                                      lifetimes_.finished_seconds - (now() - live.room.ended_at()));
    return lifetimes_.idle_seconds;
}

// A line another process appended. Taken at once when it is the next one;
// while this room waits for the store, or after a gap, read from the store.
void Hub::heard(const std::string& code, std::size_t index, std::string line) {
    const auto at = rooms_.find(code);
    if (at == rooms_.end()) return;
    Live& live = *at->second;
    if (index < live.lines) return; // this process's own, or read already
    live.heard = std::max(live.heard, index + 1);
    if (live.busy) return; // settled once the store answers
    if (index > live.lines) return catch_up(live);
    if (take(live, line)) settle(live);
}

void Hub::catch_up(Live& live) {
    live.busy = true;
    const std::string code = live.room.code();
    store_.read(code, live.lines, [this, code](std::optional<Store::Lines> lines) {
        const auto at = rooms_.find(code);
        if (at == rooms_.end()) return;
        Live& live = *at->second;
        live.busy = false;
        if (!lines) return drop(code, "the room has expired", false);
        if (lines->empty()) { // the store lost lines this process has seen
            std::cerr << "quillmarsh-server: " << code << ": the store holds fewer lines than "
                      << live.lines << "; room closed\n";
            return drop(code, "the room could not be kept", false);
        }
        for (const std::string& line : *lines)
            if (!take(live, line)) return;
        settle(live);
    });
}

// Applies the room's next line; false when it is not an event (the room is
// then closed here).
bool Hub::take(Live& live, std::string_view line) {
    const auto event = parse_line(line);
    if (!event) {
        std::cerr << "quillmarsh-server: " << live.room.code() << ": line " << live.lines + 1
                  << " is not an event; room closed\n";
        drop(live.room.code(), "the room could not be kept", false);
        return false;
    }
    ++live.lines;
    live.heard = std::max(live.heard, live.lines);
    applied(live, *event);
    return true;
}

void Hub::settle(Live& live) {
    if (live.heard > live.lines)
        catch_up(live);
    else
        pump(live);
}

void Hub::applied(Live& live, const Event& e) {
    live.room.apply(e);
    live.last_activity = now();
    switch (e.type) {
    case Event::key: {
        send_key(live, e.codes);
        const std::string m = json{{"type", "key"}, {"wait", e.wait}, {"codes", e.codes}}.dump();
        for (const auto& c : live.connections)
            c->send(m);
        break;
    }
    case Event::end: {
        const std::string m = json{{"type", "ended"}}.dump();
        for (const auto& c : live.connections)
            c->send(m);
        break;
    }
    default:
        send_seats(live);
    }
}

// The game starts in the background: the keys it is owed wait for it, and
// the room's requests that need it wait for its first report.
void Hub::start_game(Live& live) {
    auto game = std::make_shared<Game>(io_);
    live.game = game;
    live.reports_due = 1;
    for (const Answer& a : live.room.answers())
        send_key(live, a.codes);
    starter_.start(live.room.seed(), [this, code = live.room.code(), game](int fd) {
        const auto at = rooms_.find(code);
        if (at == rooms_.end() || at->second->game != game) {
            if (fd >= 0) ::close(fd); // stopped, or the room gone, before it ran
            return;
        }
        Live& live = *at->second;
        if (fd < 0) {
            std::cerr << "quillmarsh-server: could not start a game\n";
            live.game.reset();
            live.reports_due = 0;
            return;
        }
        game->socket.assign(boost::asio::local::stream_protocol(), fd);
        write_game(game);
        read_game(live);
    });
}

void Hub::send_key(Live& live, const std::vector<int>& codes) {
    if (!live.game) return;
    KeyBytes k{static_cast<unsigned char>(codes.size()), {}};
    for (std::size_t i = 0; i < codes.size() && i < 2; ++i)
        k.codes[i] = static_cast<unsigned char>(codes[i]);
    ++live.reports_due;
    live.game->out.push_back(k);
    if (!live.game->writing && live.game->socket.is_open()) write_game(live.game);
}

// One key at a time, in order.
void Hub::write_game(const std::shared_ptr<Game>& game) {
    if (game->out.empty()) {
        game->writing = false;
        return;
    }
    game->writing = true;
    boost::asio::async_write(game->socket,
                             boost::asio::buffer(&game->out.front(), sizeof(KeyBytes)),
                             [this, game](boost::system::error_code ec, std::size_t) {
                                 game->out.pop_front();
                                 if (ec) {
                                     game->out.clear();
                                     game->writing = false;
                                     return;
                                 }
                                 write_game(game);
                             });
}

void Hub::read_game(Live& live) {
    const std::string code = live.room.code();
    std::shared_ptr<Game> game = live.game;
    boost::asio::async_read(game->socket, boost::asio::buffer(&game->incoming, sizeof(GameReport)),
                            [this, code, game](boost::system::error_code ec, std::size_t) {
                                const auto at = rooms_.find(code);
                                if (at == rooms_.end() || at->second->game != game) return;
                                Live& live = *at->second;
                                if (ec) { // the game ended or could not go on
                                    live.game.reset();
                                    live.reports_due = 0;
                                    return;
                                }
                                --live.reports_due;
                                live.wait = game->incoming;
                                if (live.reports_due == 0 && !live.wait.ended) {
                                    const std::string m = wait_message(live.wait);
                                    for (const auto& c : live.connections)
                                        c->send(m);
                                }
                                read_game(live);
                                pump(live);
                            });
}

std::string Hub::room_state(const Live& live, const std::string& device) const {
    const Room& room = live.room;
    json seats = json::array();
    for (int s = 1; s <= kSeats; ++s)
        seats.push_back(room.holder(s).empty()     ? "free"
                        : room.holder(s) == device ? "you"
                                                   : "taken");
    json keys = json::array();
    for (const Answer& a : room.answers()) {
        json k = json::array({a.wait});
        for (int c : a.codes)
            k.push_back(c);
        keys.push_back(k);
    }
    json m = {{"type", "room"},       {"room", room.code()},           {"seed", room.seed()},
              {"seats", seats},       {"host", room.host() == device}, {"keys", keys},
              {"ended", room.ended()}};
    return m.dump();
}

void Hub::send_seats(Live& live) {
    for (const auto& c : live.connections) {
        json seats = json::array();
        for (int s = 1; s <= kSeats; ++s) {
            const std::string& h = live.room.holder(s);
            seats.push_back(h.empty() ? "free" : h == c->device ? "you" : "taken");
        }
        c->send(json{{"type", "seats"}, {"seats", seats}, {"host", live.room.host() == c->device}}
                    .dump());
    }
}

// Once a minute: finished and idle rooms go, and games nobody watches stop.
void Hub::sweep() {
    const std::int64_t t = now();
    std::vector<std::string> expired, forgotten;
    for (auto& [code, live] : rooms_) {
        const Room& room = live->room;
        if (live->busy) continue;
        if (room.ended() ? t - room.ended_at() >= lifetimes_.finished_seconds
                         : t - live->last_activity >= lifetimes_.idle_seconds)
            expired.push_back(code);
        else if (live->connections.empty() &&
                 t - live->unwatched_since >= lifetimes_.game_idle_seconds &&
                 live->requests.empty()) {
            if (store_.shared()) forgotten.push_back(code); // read again when a device comes back
            live->game.reset();
            live->reports_due = 0;
        }
    }
    for (const auto& code : expired)
        drop(code, "the room has expired", true);
    for (const auto& code : forgotten)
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
