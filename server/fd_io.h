// Whole reads and writes on a blocking descriptor, through short transfers
// and interrupted calls.
#pragma once

#include <cstddef>

namespace rooms {

// False when the descriptor fails or reaches its end first.
bool write_all(int fd, const void* data, std::size_t size);
bool read_all(int fd, void* data, std::size_t size);

} // namespace rooms
