// Arbitrary bytes as a Hershey font: a clear rejection or a usable font,
// never a crash or a read outside the input.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/fonts/fonts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A heap copy of exactly size bytes, so that ASan sees any read past the end.
    std::unique_ptr<char[]> text(new char[size]);
    std::copy(data, data + size, text.get());
    try {
        pc::fonts::StrokeFont font = pc::fonts::parse_jhf(text.get(), size);
        long sum = 0; // touch every point the parser produced
        for (int code = 0; code < 256; ++code)
            if (const pc::fonts::StrokeGlyph* g = font.glyph(static_cast<unsigned char>(code)))
                for (const auto& stroke : g->strokes)
                    for (const auto& point : stroke)
                        sum += point.x + point.y;
        volatile long sink = sum;
        (void)sink;
    } catch (const pc::fonts::FontError&) {
    }
    return 0;
}
