// What the desktop makes of a room's server, any bytes a line a message: a
// message that breaks the protocol is refused and changes nothing, never a
// crash; every key handed to the game is one the game reads, and the title
// is well-formed UTF-8.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/backends/sdl/room_state.h"

namespace {

bool game_key(const pc::sdl::KeyCodeList& c) {
    return (c.size() == 1 && c[0] >= 1 && c[0] <= 255) ||
           (c.size() == 2 && c[0] == 0 && c[1] >= 1 && c[1] <= 255);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pc::sdl::RoomAddress address;
    address.room = "abcdefghijkmnpqrstuv";
    pc::sdl::RoomState room(address, "Cy");
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string before = room.title();
        const pc::sdl::Heard heard = room.received(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (!heard.problem.empty() && (!heard.keys.empty() || room.title() != before))
            __builtin_trap();
        for (const auto& key : heard.keys)
            if (!game_key(key)) __builtin_trap();
        // The title reaches the window manager as UTF-8: it must be that.
        if (nlohmann::json(room.title())
                .dump(-1, ' ', false, nlohmann::json::error_handler_t::strict)
                .empty())
            __builtin_trap();
        if (const auto sent = room.answer(room.wait() ? room.wait()->wait : 0, {32}))
            if (!nlohmann::json::accept(*sent)) __builtin_trap();
    }
    return 0;
}
