/*
 * Two limits share one mutex: an allowance of new rooms per address, which refills with time, and
 * a count of running games, held through movable slots. A slot's destructor lowers the count, so
 * whoever holds the slot decides how long the place stays taken.
 */
#include "server/room_limits.h"

#include <algorithm>

#include "server/admission.h"

namespace rooms {

bool RoomLimits::may_create(const boost::asio::ip::address& from, Clock::time_point now) {
    const double full = double(options_.creations_per_minute);
    const double per_second = full / 60;
    std::lock_guard lock(mutex_);
    forget_full(now);
    auto [at, made] = by_address_.try_emplace(address_key(from), Allowance{full, now});
    Allowance& a = at->second;
    // At 60 a minute, an address with 0.4 left has 3.4 three seconds later, never more than 60. A
    // refusal keeps the fraction gained so far.
    a.rooms =
        std::min(full, a.rooms + std::chrono::duration<double>(now - a.at).count() * per_second);
    a.at = now;
    if (a.rooms < 1) return false;
    a.rooms -= 1;
    return true;
}

// Once a minute, the addresses whose allowance is full again are forgotten:
// the map holds only those that made a room in the last minute.
void RoomLimits::forget_full(Clock::time_point now) {
    if (now - last_tidy_ < std::chrono::minutes(1)) return;
    last_tidy_ = now;
    for (auto it = by_address_.begin(); it != by_address_.end();)
        it = now - it->second.at >= std::chrono::minutes(1) ? by_address_.erase(it) : std::next(it);
}

RoomLimits::Slot RoomLimits::game() {
    std::lock_guard lock(mutex_);
    if (games_ >= options_.games) return {};
    ++games_;
    return Slot(this);
}

std::size_t RoomLimits::games() const {
    std::lock_guard lock(mutex_);
    return games_;
}

RoomLimits::Slot::Slot(Slot&& other) noexcept : limits_(other.limits_) {
    other.limits_ = nullptr;
}

RoomLimits::Slot& RoomLimits::Slot::operator=(Slot&& other) noexcept {
    if (this != &other) {
        // The place already held goes back first, or the count would never come down for it.
        give_back();
        limits_ = other.limits_;
        other.limits_ = nullptr;
    }
    return *this;
}

RoomLimits::Slot::~Slot() {
    give_back();
}

// Takes the mutex itself, so it must not run on a filled slot while the mutex is held.
void RoomLimits::Slot::give_back() {
    if (!limits_) return;
    std::lock_guard lock(limits_->mutex_);
    --limits_->games_;
    limits_ = nullptr;
}

} // namespace rooms
