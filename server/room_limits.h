// What a flood of new rooms may cost: rooms made from one address in a
// minute, and games running at once in the whole process (each a process
// of its own, server/game_process.h). Every hub of the process shares one
// count; a room past either limit is refused plainly, and the rooms playing
// go on as before.
#pragma once

#include <boost/asio/ip/address.hpp>

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace rooms {

struct RoomLimitOptions {
    std::size_t creations_per_minute = 60; // from one address (as admission.h counts them)
    std::size_t games = 2000;              // running at once
};

class RoomLimits {
  public:
    // One running game's place: given back when the slot goes.
    class Slot {
      public:
        Slot() = default;
        Slot(Slot&& other) noexcept;
        Slot& operator=(Slot&& other) noexcept;
        ~Slot();
        explicit operator bool() const { return limits_ != nullptr; }

      private:
        friend class RoomLimits;
        explicit Slot(RoomLimits* limits) : limits_(limits) {}
        void give_back();
        RoomLimits* limits_ = nullptr;
    };

    using Clock = std::chrono::steady_clock;

    explicit RoomLimits(RoomLimitOptions options) : options_(options) {}
    RoomLimits(const RoomLimits&) = delete;
    RoomLimits& operator=(const RoomLimits&) = delete;

    // Counts a room made from `from` at `now`; false when its address has
    // made its share of the last minute. The allowance of an address fills
    // again at creations_per_minute a minute.
    bool may_create(const boost::asio::ip::address& from, Clock::time_point now = Clock::now());

    // A place for one more game, or an empty slot when every place is taken.
    Slot game();
    std::size_t games() const;
    const RoomLimitOptions& options() const { return options_; }

  private:
    struct Allowance {
        double rooms;
        Clock::time_point at;
    };
    void forget_full(Clock::time_point now);

    const RoomLimitOptions options_;
    mutable std::mutex mutex_;
    std::map<std::string, Allowance> by_address_;
    Clock::time_point last_tidy_{};
    std::size_t games_ = 0;
};

} // namespace rooms
