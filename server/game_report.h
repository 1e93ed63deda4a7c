// Where a room's game is, as its process reports it: the key wait it blocks
// in, or its end.
#pragma once

#include <cstdint>

namespace rooms {

struct GameReport {
    std::int32_t kind = 0;   // quill::KeyWait
    std::int32_t player = 0; // 0 at the title and the instructions
    std::int64_t number = 0; // 0 for the title, +1 per key wait
    std::int32_t ended = 0;  // 1: the game ended, with status
    std::int32_t status = 0;
    bool operator==(const GameReport&) const = default;
};

} // namespace rooms
