// The one screen and the colours it is shown in.
#include "platform/graphics/screen.h"

namespace pc {

Screen& screen() {
    static Screen the_screen;
    return the_screen;
}

const std::uint32_t kPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

void to_argb(const Screen& screen, std::uint32_t* out) {
    for (std::uint8_t colour : screen.pixels) {
        *out++ = 0xFF000000u | kPalette[colour & 15];
    }
}

} // namespace pc
