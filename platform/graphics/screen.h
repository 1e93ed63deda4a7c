// The graphics screen: 640 x 480 pixels, one byte each holding a colour 0-15.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace pc {

struct Screen {
    std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels{};
    bool dirty = false; // changed since the last present

    std::uint8_t at(int x, int y) const { return pixels[y * kScreenWidth + x]; }
    void set(int x, int y, int colour) {
        pixels[y * kScreenWidth + x] = static_cast<std::uint8_t>(colour & 15);
        dirty = true;
    }
    static bool inside(int x, int y) {
        return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
    }
};

// The one screen every backend presents.
Screen& screen();

// The standard VGA palette as 0xRRGGBB.
extern const std::uint32_t kPalette[16];

// Converts the screen to 32-bit 0xAARRGGBB pixels (alpha 255) for a display.
void to_argb(const Screen& screen, std::uint32_t* out);

} // namespace pc
