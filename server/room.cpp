#include "server/room.h"

#include <algorithm>

#include "server/kinds.h"

namespace rooms {
namespace {

constexpr std::size_t kNameCharacters = 20;

// The code point of the UTF-8 sequence at s[i], and its length; nullopt
// for bytes that are not well-formed UTF-8 (a journal's name is any bytes).
std::optional<char32_t> code_point(std::string_view s, std::size_t i, std::size_t& length) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char lead = b(0);
    length = 1;
    if (lead < 0x80) return lead;
    if (lead < 0xc2 || lead > 0xf4) return std::nullopt;
    length = lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    if (i + length > s.size()) return std::nullopt;
    char32_t c = lead & (0x3f >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) {
        if ((b(k) & 0xc0) != 0x80) return std::nullopt;
        c = (c << 6) | (b(k) & 0x3f);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (c < least || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return std::nullopt;
    return c;
}

// What the page trims as white space (JavaScript's String.prototype.trim).
bool blank(char32_t c) {
    return c == ' ' || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 ||
           c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000 || c == 0xfeff;
}

bool control(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

const std::string kNoName;

} // namespace

std::optional<std::string> name_problem(std::string_view name) {
    std::size_t characters = 0;
    char32_t first = 0, last = 0;
    for (std::size_t i = 0, length = 0; i < name.size(); i += length) {
        const auto point = code_point(name, i, length);
        if (!point) return "a name is UTF-8 text";
        const char32_t c = *point;
        if (control(c)) return "a name holds no control characters";
        if (characters == 0) first = c;
        last = c;
        if (++characters > kNameCharacters) return "a name is at most 20 characters";
    }
    if (characters > 0 && (blank(first) || blank(last))) return "a name has no blank at either end";
    return std::nullopt;
}

std::int64_t sweep_seconds(const Lifetimes& l) {
    return std::clamp<std::int64_t>(std::min(l.finished_seconds, l.game_idle_seconds) / 2, 1, 60);
}

Room::Room(std::string code, std::int64_t seed, Lifetimes lifetimes, std::int64_t now)
    : code_(std::move(code)), seed_(seed), lifetimes_(lifetimes), last_activity_(now),
      unwatched_since_(now) {}

Event Room::founding(std::string device, std::string name) {
    return Event{
        .type = Event::join, .device = std::move(device), .seat = 1, .name = std::move(name)};
}

void Room::apply(const Event& e, std::int64_t now) {
    last_activity_ = now;
    switch (e.type) {
    case Event::join:
        devices_.insert(e.device);
        if (!e.name.empty()) names_[e.device] = e.name;
        if (e.seat > 0) holders_[e.seat] = e.device;
        if (e.seat == 1 && host_.empty()) host_ = e.device;
        break;
    case Event::take_seat:
        holders_[e.seat] = e.device;
        break;
    case Event::key:
        answers_.push_back({e.wait, e.codes});
        counted(e);
        game_.reset(); // the game moves on to its next key wait
        break;
    case Event::leave:
        devices_.erase(e.device);
        names_.erase(e.device);
        for (int s = 1; s <= kSeats; ++s) {
            if (holders_[s] == e.device) {
                holders_[s].clear();
                stand_in_[s].clear();
            }
            if (stand_in_[s] == e.device) stand_in_[s].clear();
        }
        break;
    case Event::end:
        ended_at_ = e.at;
        break;
    case Event::named:
        names_[e.device] = e.name;
        break;
    case Event::host:
        host_ = e.device;
        break;
    case Event::play:
        stand_in_[e.seat] = e.device;
        break;
    case Event::back:
        stand_in_[e.seat].clear();
        back_after_wait_.erase(e.seat);
        break;
    case Event::ask:
        asked_.insert(e.device);
        break;
    case Event::rematch:
        seed_ = e.seed;
        asked_.clear();
        ++game_number_;
        answers_.clear();
        players_ = 0;
        ended_at_ = 0;
        game_.reset();
        break;
    }
}

// The title's answer, 2, 3 or 4, is the game's player count: the seats
// beyond it are given up.
void Room::counted(const Event& key) {
    if (players_ != 0 || key.wait != 0 || key.codes.size() != 1) return;
    const int count = key.codes[0] - '0';
    if (count < 2 || count > kSeats) return;
    players_ = count;
    for (int s = count + 1; s <= kSeats; ++s) {
        holders_[s].clear();
        stand_in_[s].clear();
    }
}

void Room::game_at(const GameReport& at) {
    game_ = at;
    for (auto& [seat, after] : back_after_wait_)
        if (after == kBackAfterNextReport) after = at.player == seat ? at.number : -1;
}

// A game that ended stays ended: its process goes once it has said so.
void Room::game_lost() {
    if (game_ && game_->ended) return;
    game_.reset();
}

Decision Room::decide(const std::string& device, const Message& request, std::int64_t now) const {
    if (const auto* j = std::get_if<Join>(&request)) return join(device, *j);
    if (const auto* k = std::get_if<Key>(&request)) return key(device, *k);
    if (const auto* n = std::get_if<Name>(&request)) {
        if (const auto problem = name_problem(n->name)) return Refusal{*problem};
        if (!knows(device)) return Aside{Aside::rename};
        return Event{.type = Event::named, .device = device, .name = n->name};
    }
    if (std::holds_alternative<TakeSeat>(request)) {
        if (over()) return Refusal{"the game is over"};
        if (!knows(device)) return Refusal{"a watcher joins again to take a seat"};
        if (players_ != 0) return Refusal{"the players are counted: no seat is free"};
        const int seat = free_seat();
        if (seat == 0) return Refusal{"no free seat"};
        return Event{.type = Event::take_seat, .device = device, .seat = seat};
    }
    if (const auto* p = std::get_if<PlayFor>(&request)) return play_for(device, p->seat, now);
    if (std::holds_alternative<Leave>(request)) {
        if (!knows(device)) return Aside{Aside::leave};
        return Event{.type = Event::leave, .device = device};
    }
    if (std::holds_alternative<Quit>(request)) return quit(device);
    if (const auto* r = std::get_if<Rematch>(&request)) return rematch(device, r->game, now);
    return Refusal{"already in a room"}; // create, rejoin
}

// While the room waits for its count a device takes the lowest free seat;
// after, or with every seat held, it watches. A finished room takes nobody
// new, nor does one with as many connections as a room takes.
Decision Room::join(const std::string& device, const Join& j) const {
    if (ended()) return Shut{4010, "the room has ended"};
    if (connections() >= lifetimes_.room_devices) return Shut{4014, "the room is full"};
    const int seat = players_ == 0 ? free_seat() : 0;
    if (seat == 0) return Aside{Aside::watch};
    return Event{.type = Event::join, .device = device, .seat = seat, .name = j.name};
}

Decision Room::key(const std::string& device, const Key& k) const {
    if (over()) return Refusal{"the game is over", k.wait};
    if (!game_) return Later{};
    if (k.wait != game_->number)
        return Refusal{"key wait " + std::to_string(k.wait) + " is not the one the game is at",
                       k.wait};
    if (answerer(game_->player) != device) {
        const std::string whose = game_->player == 0
                                      ? std::string("the host's")
                                      : "player " + std::to_string(game_->player) + "'s";
        return Refusal{"it is " + whose + " turn", k.wait};
    }
    return Event{.type = Event::key, .wait = k.wait, .codes = k.codes};
}

Decision Room::quit(const std::string& device) const {
    if (!is_host(device)) return Refusal{"only the host ends the game"};
    if (over()) return Refusal{"the game is over"};
    if (!game_) return Later{};
    if (!quits_at(game_->kind)) return Refusal{"the game can be ended during a turn"};
    return Event{.type = Event::key, .wait = game_->number, .codes = {'q'}};
}

// A device with a seat may answer for another seat at that seat's key
// wait, once the device that answers it has been away long enough.
Decision Room::play_for(const std::string& device, int seat, std::int64_t now) const {
    if (seat_of(device) == 0)
        return Refusal{"only a device with a seat in this room plays for another"};
    if (over()) return Refusal{"the game is over"};
    if (seat < 1 || seat > kSeats || holders_[seat].empty())
        return Refusal{"seat " + std::to_string(seat) + " is nobody's: the host plays it"};
    if (!game_) return Later{};
    if (game_->player != seat) return Refusal{"it is not seat " + std::to_string(seat) + "'s turn"};
    const std::string& answering = answerer(seat);
    if (answering == device) return Refusal{"you answer seat " + std::to_string(seat) + " already"};
    if (!away(answering, now))
        return Refusal{"seat " + std::to_string(seat) + "'s device has not been away " +
                       std::to_string(lifetimes_.away_seconds) + " s"};
    return Event{.type = Event::play, .device = device, .seat = seat};
}

// From the host's rights holder a rematch starts the next game, with a seed
// that is not the last one's; from another seat it is asked for, once. It
// names the game that ended, so that two at once start one game.
Decision Room::rematch(const std::string& device, std::int64_t game, std::int64_t now) const {
    if (seat_of(device) == 0) return Refusal{"a watcher asks for no rematch"};
    if (game != game_number_)
        return Refusal{"game " + std::to_string(game) + " is not the room's last"};
    if (!ended()) return Refusal{"the game is not over"};
    if (!is_host(device)) {
        if (asked_.count(device)) return Refusal{"a rematch is asked for once"};
        return Event{.type = Event::ask, .device = device};
    }
    return Event{.type = Event::rematch, .at = now, .seed = std::max(now, seed_ + 1)};
}

// Ended, or its game has (its end is being stored).
bool Room::over() const {
    return ended() || (game_ && game_->ended);
}

std::optional<Event> Room::due(std::int64_t now) const {
    if (game_ && game_->ended && !ended()) return Event{.type = Event::end, .at = now};
    if (auto passed = host_due(now)) return passed;
    for (int s = 1; s <= kSeats; ++s) {
        if (stand_in_[s].empty() || !connected(holders_[s]) || !game_) continue;
        const auto back = back_after_wait_.find(s);
        if (back == back_after_wait_.end() || game_->number > back->second)
            return Event{.type = Event::back, .seat = s};
    }
    return std::nullopt;
}

// The host's rights pass from a device away, gone from the room, or with
// no seat, to the next seat's holder not known to be gone (with a shared
// store, one this server has not seen is connected to another).
std::optional<Event> Room::host_due(std::int64_t now) const {
    const int own = seat_of(host_);
    if (own != 0 && !away(host_, now)) return std::nullopt;
    for (int k = 1; k <= kSeats; ++k) {
        const int s = (own + k - 1) % kSeats + 1; // from the seat after the host's
        const std::string& d = holders_[s];
        if (!d.empty() && d != host_ && !gone_.count(d))
            return Event{.type = Event::host, .device = d};
    }
    return std::nullopt;
}

std::optional<std::int64_t> Room::next_change(std::int64_t now) const {
    std::optional<std::int64_t> next;
    for (const auto& [device, since] : gone_) {
        const std::int64_t at = since + lifetimes_.away_seconds;
        if (at > now && (!next || at < *next)) next = at;
    }
    return next;
}

void Room::arrived(const std::string& device) {
    if (++connected_[device] > 1) return;
    gone_.erase(device);
    // Between key waits (the one the game stood at is answered, the next not
    // reported yet) the wait this device first sees is the next one: which
    // seat it is for is known once the game reports it.
    const bool between = !game_ || (!answers_.empty() && answers_.back().wait == game_->number);
    for (int s = 1; s <= kSeats; ++s) {
        if (holders_[s] != device || stand_in_[s].empty()) continue;
        back_after_wait_[s] = between              ? kBackAfterNextReport
                              : game_->player == s ? game_->number
                                                   : -1;
    }
}

void Room::departed(const std::string& device, std::int64_t now) {
    const auto at = connected_.find(device);
    if (at == connected_.end()) return;
    if (--at->second == 0) {
        connected_.erase(at);
        if (knows(device))
            gone_[device] = now;
        else
            names_.erase(device); // a watcher is forgotten as it goes
        for (auto it = back_after_wait_.begin(); it != back_after_wait_.end();)
            it = holders_[it->first] == device ? back_after_wait_.erase(it) : std::next(it);
    }
    if (connected_.empty()) unwatched_since_ = now;
}

void Room::named(const std::string& device, const std::string& name) {
    names_[device] = name;
}

void Room::gone_since(std::int64_t now) {
    for (const std::string& d : devices_)
        if (!connected(d)) gone_.emplace(d, now);
}

bool Room::away(const std::string& device, std::int64_t now) const {
    const auto at = gone_.find(device);
    return at != gone_.end() && now - at->second >= lifetimes_.away_seconds;
}

std::int64_t Room::keep_seconds(const Event& e, std::int64_t now) const {
    if (e.type == Event::end) return lifetimes_.finished_seconds;
    if (e.type == Event::rematch) return lifetimes_.idle_seconds;
    if (ended()) return std::max<std::int64_t>(1, lifetimes_.finished_seconds - (now - ended_at_));
    return lifetimes_.idle_seconds;
}

Fate Room::fate(std::int64_t now) const {
    if (ended() ? now - ended_at_ >= lifetimes_.finished_seconds
                : now - last_activity_ >= lifetimes_.idle_seconds)
        return Fate::expire;
    if (connected_.empty() && now - unwatched_since_ >= lifetimes_.game_idle_seconds)
        return Fate::rest;
    return Fate::keep;
}

Holder Room::holder_of(const std::string& device, std::int64_t now) const {
    return {device, name_of(device), !gone_.count(device), away(device, now)};
}

std::optional<Holder> Room::holder(int seat, std::int64_t now) const {
    if (holders_[seat].empty()) return std::nullopt;
    return holder_of(holders_[seat], now);
}

std::optional<Holder> Room::stand_in(int seat, std::int64_t now) const {
    if (stand_in_[seat].empty()) return std::nullopt;
    return holder_of(stand_in_[seat], now);
}

int Room::seat_of(const std::string& device) const {
    for (int s = 1; s <= kSeats; ++s)
        if (!device.empty() && holders_[s] == device) return s;
    return 0;
}

const std::string& Room::name_of(const std::string& device) const {
    const auto at = names_.find(device);
    return at == names_.end() ? kNoName : at->second;
}

int Room::watchers() const {
    int n = 0;
    for (const auto& [device, count] : connected_)
        n += seat_of(device) == 0;
    return n;
}

std::size_t Room::connections() const {
    std::size_t n = 0;
    for (const auto& [device, count] : connected_)
        n += static_cast<std::size_t>(count);
    return n;
}

int Room::free_seat() const {
    for (int s = 2; s <= kSeats; ++s)
        if (holders_[s].empty()) return s;
    return 0;
}

const std::string& Room::answerer(int player) const {
    if (player >= 1 && player <= kSeats) {
        if (!stand_in_[player].empty()) return stand_in_[player];
        if (!holders_[player].empty()) return holders_[player];
    }
    return host_;
}

} // namespace rooms
