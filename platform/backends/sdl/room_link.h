// Where an online room is, from the command line: a page's link to it
// (http[s]://HOST[:PORT]/PATH#room=CODE, as the page shows and shares it),
// or an invite code with the address of the server's page. The rooms'
// socket is `rooms` beside the page, as the page finds it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pc::sdl {

struct RoomAddress {
    bool tls = false;      // https: the socket is wss, its certificate checked
    std::string host;      // a name (lower case), an IPv4 address, or an IPv6 one unbracketed
    std::string port;      // 80 or 443 where the link names none
    std::string authority; // HOST[:PORT] as the link writes it, for the Host header
    std::string page;      // the page's address, without its fragment
    std::string target;    // the socket's path: the page's folder and `rooms`
    std::string room;      // the room's code, or "" for an invite
    std::string invite;    // an invite code in its plain form (8 upper-case letters), or ""
};

// The page's link to a room once its code is known.
std::string room_link(const RoomAddress& address, const std::string& room);

struct LinkReading {
    std::optional<RoomAddress> address;
    std::string why; // when there is none: what is wrong, for the player
};

// A page's link to a room.
LinkReading read_room_link(std::string_view link);

// An invite code (any case, with or without its dash: K7QM-X3PA) and the
// address of the page of the server it belongs to.
LinkReading read_invite(std::string_view code, std::string_view server);

// A room's code: 20 letters of the rooms' alphabet.
bool is_room_code(std::string_view code);

} // namespace pc::sdl
