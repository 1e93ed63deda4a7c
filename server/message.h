// What a device may send, parsed strictly: a JSON object with a known
// "type" and exactly that type's fields, each of its type and range. Anything
// else is refused with the reason, which the server gives as it closes the
// connection. docs/rooms-protocol.md describes every message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rooms {

constexpr std::size_t kMaxMessageBytes = 1024;

struct Create {}; // make a room; this device holds seat 1
struct Join {     // take the next free seat of a room
    std::string room;
};
struct Rejoin { // come back with the token a join gave
    std::string room;
    std::string token;
};
struct Key { // answer key wait `wait` with one key
    std::int64_t wait = 0;
    std::vector<int> codes; // one code 1-255, or 0 and a scan code 1-255
};
struct TakeSeat {}; // this device takes one more free seat
struct Leave {};    // this device's seats go to the host
struct Quit {};     // the host ends the game for everyone

using Message = std::variant<Create, Join, Rejoin, Key, TakeSeat, Leave, Quit>;

struct Parsed {
    bool ok = false;
    Message message;
    std::string error; // why it was refused, when not ok
};

Parsed parse_message(std::string_view text);

} // namespace rooms
