// Standard output written by a thread of its own, in order, so that a reader
// that does not read (a full pipe, a terminal held with Ctrl+S) never stops
// the window or the keys.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::sdl {

// Queues bytes for standard output; never blocks on the reader.
void queue_output(const char* bytes, std::size_t count);

// Waits until every queued byte is written, the reader has gone, a signal
// came, or wait_ms have passed.
void finish_output(std::int64_t wait_ms);

} // namespace pc::sdl
