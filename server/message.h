// The rooms' messages both ways. What a device may send, parsed strictly: a
// JSON object with a known "type" and exactly that type's fields, each of its
// type and range; anything else is refused with the reason, which the server
// gives as it closes the connection. What the server sends, each message
// built here alone. docs/rooms-protocol.md describes every message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rooms {

constexpr std::size_t kMaxMessageBytes = 1024;

// A device's name is as it sent it; the room's rules (server/room.h) say
// whether it is one.
struct Create { // make a room; this device holds seat 1
    std::string name;
};
struct Join { // take the next free seat of a room, or watch
    std::string room;
    std::string name;
};
struct Rejoin { // come back with the token a join gave
    std::string room;
    std::string token;
    std::string name;
};
struct Name { // this device's name from now on
    std::string name;
};
struct Key { // answer key wait `wait` with one key
    std::int64_t wait = 0;
    std::vector<int> codes; // one code 1-255, or 0 and a scan code 1-255
};
struct TakeSeat {}; // this device takes one more free seat
struct PlayFor {    // answer seat `seat`'s key waits while its device is away
    int seat = 0;
};
struct Leave {}; // this device's seats are nobody's
struct Quit {};  // the host ends the game for everyone
struct Rematch { // a new game after game `game` ended
    std::int64_t game = 0;
};

using Message =
    std::variant<Create, Join, Rejoin, Name, Key, TakeSeat, PlayFor, Leave, Quit, Rematch>;

struct Parsed {
    bool ok = false;
    Message message;
    std::string error; // why it was refused, when not ok
};

Parsed parse_message(std::string_view text);

class Room;
struct Event;
struct GameReport;
struct Refusal;

// What the server sends. A room's state and its seats are as `device` sees
// them at `now` (who is away); welcome's token is given to a device that
// takes a seat by create or join (empty: none).
std::string welcome_message(const std::string& room, const std::string& token);
std::string room_message(const Room& room, const std::string& device, std::int64_t now);
std::string wait_message(const GameReport& at);
std::string key_message(const Event& key);
std::string seats_message(const Room& room, const std::string& device, std::int64_t now);
std::string refused_message(const Refusal& refusal);
std::string ended_message();
// Something that happened to someone, for every device to say: what, the
// name of the device it concerns and its seat (0 for a watcher).
std::string notice_message(const char* what, const std::string& name, int seat);

} // namespace rooms
