// What happens in a room, and its journal line. A room's journal is its
// header and then one event a line, in the order the store keeps them: the
// disk's log and Redis hold the same lines, so a room read back from either
// is exactly the room that was kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rooms {

constexpr int kSeats = 4;

// Each change of hands is an event of its own (host, play, back), so that a
// server restarted, or another reading the room, knows who may answer.
struct Event {
    enum Type {
        join,
        take_seat,
        key,
        leave,
        end,
        named,
        host,
        play,
        back,
        rematch,
        ask
    } type = join;
    std::string device{};  // the device's token digest (join, seat, leave, name, host, play, ask)
    int seat = 0;          // join: the seat taken (0 for none in old journals); seat: the one
                           // taken; play, back: the seat played for
    std::int64_t wait = 0; // key: the key wait it answers
    std::vector<int> codes{}; // key: its one or two codes
    std::int64_t at = 0;      // end, rematch: when, in seconds since 1970
    std::string name{};       // join, name: the device's name as it gave it ("" for none)
    std::int64_t seed = 0;    // rematch: the next game's seed
    bool operator==(const Event&) const = default;
};

std::string to_line(const Event& e);
std::optional<Event> parse_line(std::string_view line);

// The first line of every journal.
std::string header_line(std::int64_t seed, std::int64_t created);
bool parse_header(std::string_view line, std::int64_t& seed, std::int64_t& created);

// A key that answered a key wait: a room's record is its seed and these.
struct Answer {
    std::int64_t wait;
    std::vector<int> codes;
    bool operator==(const Answer&) const = default;
};

} // namespace rooms
