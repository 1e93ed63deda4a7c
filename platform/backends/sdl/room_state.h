// The online room as this device knows it, with no I/O: what it says on
// each connection, what it makes of every message the server sends
// (docs/rooms-protocol.md, version 2), whose key wait this device answers,
// what a connection's end means, and the window's title. The page's
// web/rooms.mjs does the same for a browser.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backends/sdl/room_link.h"

namespace pc::sdl {

inline constexpr std::string_view kRoomsProtocol = "quillmarsh.v2";

// A key's codes: one, or 0 and a scan code.
using KeyCodeList = std::vector<int>;

// A seat as the server describes it to this device.
struct Seat {
    std::string name; // "" for none
    bool connected = false;
    bool away = false;
    bool yours = false;
    bool played = false; // another device plays for it
    std::string played_name;
    int played_seat = 0;
    bool played_away = false;
    bool played_yours = false;
};

struct ServerWait {
    std::int64_t wait = -1;
    std::string kind;
    int player = 0;
};

// What a message brought.
struct Heard {
    std::vector<KeyCodeList> keys;    // the current game's keys not heard before, in order
    std::optional<std::string> token; // a seat's token, to keep for coming back
    bool welcomed = false;
    bool caught_up = false; // a room message: everything to catch up is in
    bool next_game = false; // a room message for another game than this one (a rematch)
    std::string refused;    // a request this device made changed nothing: why
    std::string problem;    // the message breaks the protocol: nothing of it was taken
};

// What the end of a connection means.
struct Closing {
    bool final = false; // coming back cannot help
    bool forget_token = false;
    std::string why; // for the player
};

class RoomState {
  public:
    // name: what this device calls its player ("" for none).
    RoomState(RoomAddress address, std::string name);

    // The first message of every connection: back to this device's seats
    // with its token, else in as a new device (by the room's code, or the
    // invite code until the room's is known).
    std::string greeting(const std::string& token) const;

    Heard received(std::string_view text);

    // The connection ended: nobody here answers until the room says where
    // it is again.
    void lost();
    Closing closed(int code, const std::string& reason) const;

    // May this device answer the key wait its own game is at?
    bool may_answer(std::int64_t local_wait) const;
    // The key message answering the local wait, or nothing when that wait
    // is not this device's to answer (or was answered already).
    std::optional<std::string> answer(std::int64_t local_wait, const KeyCodeList& codes);

    // The window's title: the game's name, this device's seats (name,
    // number, piece colour) or that it watches, and whose turn it is (or
    // that the connection is being made again, or the room is gone).
    std::string title() const;
    void gone(const std::string& why);

    const RoomAddress& address() const { return address_; }
    const std::string& room() const { return room_; }
    std::int64_t seed() const { return seed_; }
    std::int64_t game() const { return game_; }
    bool connected() const { return connected_; }
    bool ended() const { return ended_; }
    bool watching() const;
    const std::optional<ServerWait>& wait() const { return wait_; }

  private:
    bool answers(int player) const;
    std::string turn() const;
    std::string standing() const;
    std::string shown_name(int seat) const;

    RoomAddress address_;
    std::string name_;
    std::string room_; // the room's code, once known
    std::int64_t game_ = 0;
    std::int64_t seed_ = 0;
    std::size_t keys_heard_ = 0;
    std::array<std::optional<Seat>, 4> seats_{};
    int players_ = 0;
    int watchers_ = 0;
    bool host_ = false;
    int host_seat_ = 1;
    std::optional<ServerWait> wait_;
    std::int64_t answered_ = -1;
    bool ended_ = false;
    bool connected_ = false;
    std::string gone_;
};

// The piece colours of seats 1 to 4, as the game paints them.
std::string_view piece_colour(int seat);

// The name a player gave on the command line, as a device sends it: blanks
// at either end dropped, at most 20 characters and no control character;
// nullopt (with why) otherwise.
std::optional<std::string> player_name(std::string_view typed, std::string& why);

} // namespace pc::sdl
