// Arbitrary bytes as a PSF font: a clear rejection or a usable font, never a
// crash or a read outside the input.
#include <cstdint>
#include <vector>

#include "platform/fonts/fonts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly size bytes, so that ASan sees any read past the end.
    std::vector<std::uint8_t> bytes(data, data + size);
    try {
        pc::fonts::BitmapFont font = pc::fonts::parse_psf(bytes.data(), bytes.size());
        if (font.width <= 0 || font.height <= 0 ||
            font.bits.size() != 256u * font.width * font.height)
            __builtin_trap();
        volatile bool any = font.pixel(255, font.width - 1, font.height - 1);
        (void)any;
    } catch (const pc::fonts::FontError&) {
    }
    return 0;
}
