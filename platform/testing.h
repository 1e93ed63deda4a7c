// Readings of the services' inner state, for tests only: the game and the
// backends that play it never call these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc::testing {

// Room in the type-ahead buffer, in key codes.
std::size_t type_ahead_capacity();

// Number of key codes waiting in the type-ahead buffer.
int keys_waiting();

// The divisor now on the speaker, 0 when silent.
std::uint32_t speaker_divisor();

// The text on the status line, trailing blanks left out.
std::string status_line_text();

} // namespace pc::testing
