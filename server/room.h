// A room: its game's seed, who holds which seat, and the keys that answered
// its key waits, built from its events in order. The same events are its
// journal, one line each, so a room read back from disk or from another node
// is exactly the room that was kept.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "server/game_process.h"

namespace rooms {

// What happens in a room, in the order the store keeps it.
struct Event {
    enum Type { join, take_seat, key, leave, end } type = join;
    std::string device{};     // the device's token digest (join, seat, leave)
    int seat = 0;             // join: the seat taken, 0 for none; seat: the one taken
    std::int64_t wait = 0;    // key: the key wait it answers
    std::vector<int> codes{}; // key: its one or two codes
    std::int64_t at = 0;      // end: when, in seconds since 1970
};

std::string to_line(const Event& e);
std::optional<Event> parse_line(std::string_view line);

// The first line of every journal.
std::string header_line(std::int64_t seed, std::int64_t created);
bool parse_header(std::string_view line, std::int64_t& seed, std::int64_t& created);

struct Answer {
    std::int64_t wait;
    std::vector<int> codes;
};

constexpr int kSeats = 4;

class Room {
  public:
    Room(std::string code, std::int64_t seed, std::int64_t created);

    void apply(const Event& e);

    const std::string& code() const { return code_; }
    std::int64_t seed() const { return seed_; }
    std::int64_t created() const { return created_; }
    const std::vector<Answer>& answers() const { return answers_; }
    bool ended() const { return ended_at_ > 0; }
    std::int64_t ended_at() const { return ended_at_; }

    bool knows(const std::string& device) const { return devices_.count(device) > 0; }
    const std::string& host() const { return holders_[1]; }
    const std::string& holder(int seat) const { return holders_[seat]; }
    // The lowest seat from 2 up that nobody holds; 0 when all are held.
    int free_seat() const;
    // The device that answers player's key waits: the holder of that seat, or
    // the host for the title, the instructions and seats nobody holds.
    const std::string& answerer(int player) const;

  private:
    std::string code_;
    std::int64_t seed_;
    std::int64_t created_;
    std::array<std::string, kSeats + 1> holders_; // [1..4]; empty: free
    std::set<std::string> devices_;
    std::vector<Answer> answers_;
    std::int64_t ended_at_ = 0;
};

} // namespace rooms
