// SHA-256 (FIPS 180-4) with nothing but the standard library, so that the
// record's screen digest is the same in the desktop game, the page's
// WebAssembly program, the server and the tools.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

using Sha256 = std::array<std::uint8_t, 32>;

Sha256 sha256(const std::uint8_t* bytes, std::size_t count);

// Lower-case hex, 64 characters.
std::string hex(const Sha256& sum);

} // namespace pc
