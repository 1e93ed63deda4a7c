#include "server/room.h"

#include <algorithm>

#include "server/kinds.h"

namespace rooms {

std::int64_t sweep_seconds(const Lifetimes& l) {
    return std::clamp<std::int64_t>(std::min(l.finished_seconds, l.game_idle_seconds) / 2, 1, 60);
}

Room::Room(std::string code, std::int64_t seed, Lifetimes lifetimes, std::int64_t now)
    : code_(std::move(code)), seed_(seed), lifetimes_(lifetimes), last_activity_(now),
      unwatched_since_(now) {}

Event Room::founding(std::string device) {
    return Event{.type = Event::join, .device = std::move(device), .seat = 1};
}

void Room::apply(const Event& e, std::int64_t now) {
    last_activity_ = now;
    switch (e.type) {
    case Event::join:
        devices_.insert(e.device);
        if (e.seat > 0) holders_[e.seat] = e.device;
        if (e.seat == 1) host_ = e.device;
        break;
    case Event::take_seat:
        holders_[e.seat] = e.device;
        break;
    case Event::key:
        answers_.push_back({e.wait, e.codes});
        game_.reset(); // the game moves on to its next key wait
        break;
    case Event::leave:
        devices_.erase(e.device);
        for (int s = 2; s <= kSeats; ++s) // seat 1 is the host's, who never leaves
            if (holders_[s] == e.device) holders_[s].clear();
        break;
    case Event::end:
        ended_at_ = e.at;
        break;
    }
}

void Room::game_at(const GameReport& at) {
    game_ = at;
}

// A game that ended stays ended: its process goes once it has said so.
void Room::game_lost() {
    if (game_ && game_->ended) return;
    game_.reset();
}

Decision Room::decide(const std::string& device, const Message& request) const {
    if (std::holds_alternative<Join>(request))
        return Event{.type = Event::join, .device = device, .seat = free_seat()};
    if (const auto* k = std::get_if<Key>(&request)) return key(device, *k);
    if (std::holds_alternative<TakeSeat>(request)) {
        if (over()) return Refusal{"the game is over"};
        const int seat = free_seat();
        if (seat == 0) return Refusal{"no free seat"};
        return Event{.type = Event::take_seat, .device = device, .seat = seat};
    }
    if (std::holds_alternative<Leave>(request)) {
        if (is_host(device)) return Refusal{"the host ends the game with quit"};
        return Event{.type = Event::leave, .device = device};
    }
    if (std::holds_alternative<Quit>(request)) return quit(device);
    return Refusal{"already in a room"}; // create, rejoin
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

// Ended, or its game has (its end is being stored).
bool Room::over() const {
    return ended() || (game_ && game_->ended);
}

std::optional<Event> Room::due(std::int64_t now) const {
    if (game_ && game_->ended && !ended()) return Event{.type = Event::end, .at = now};
    return std::nullopt;
}

void Room::arrived(const std::string& device) {
    ++connected_[device];
}

void Room::departed(const std::string& device, std::int64_t now) {
    const auto at = connected_.find(device);
    if (at == connected_.end()) return;
    if (--at->second == 0) connected_.erase(at);
    if (connected_.empty()) unwatched_since_ = now;
}

std::int64_t Room::keep_seconds(const Event& e, std::int64_t now) const {
    if (e.type == Event::end) return lifetimes_.finished_seconds;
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

SeatView Room::seat_view(int seat, const std::string& device) const {
    const std::string& h = holders_[seat];
    return h.empty() ? SeatView::free : h == device ? SeatView::yours : SeatView::taken;
}

int Room::free_seat() const {
    for (int s = 2; s <= kSeats; ++s)
        if (holders_[s].empty()) return s;
    return 0;
}

const std::string& Room::answerer(int player) const {
    if (player >= 1 && player <= kSeats && !holders_[player].empty()) return holders_[player];
    return host_;
}

} // namespace rooms
