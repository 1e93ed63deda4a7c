// The one screen and the colours it is shown in.
#include "platform/graphics/screen.h"

#include <cstring>

namespace pc {

Screen& screen() {
    static Screen the_screen;
    return the_screen;
}

const std::uint32_t kPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {

// Two neighbouring pixels at once: entry a | b << 4 holds colour a then b,
// opaque, as they lie in a little-endian memory (x86, ARM, WebAssembly).
struct PairTable {
    std::uint64_t pairs[256];
    PairTable() {
        for (int i = 0; i < 256; ++i) {
            const std::uint64_t first = 0xFF000000u | kPalette[i & 15];
            const std::uint64_t second = 0xFF000000u | kPalette[i >> 4];
            pairs[i] = first | second << 32;
        }
    }
};

} // namespace

void to_argb(const Screen& screen, std::uint32_t* out) {
    static const PairTable table;
    const std::uint8_t* in = screen.pixels.data();
    for (std::size_t i = 0; i < screen.pixels.size(); i += 2) { // the size is even
        const std::uint64_t two = table.pairs[(in[i] & 15) | (in[i + 1] & 15) << 4];
        std::memcpy(out + i, &two, sizeof two);
    }
}

} // namespace pc
