// Drawing on the headless screen and measuring what was drawn.
#pragma once

#include <algorithm>
#include <functional>

#include "platform/backends/headless/headless.h"
#include "platform/pc.h"

namespace fonts_test {

// The smallest rectangle holding every pixel other than colour 0.
struct Ink {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    long pixels = 0;
    bool empty() const { return pixels == 0; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

inline Ink ink_of(const pc::Screen& screen) {
    Ink ink;
    for (int y = 0; y < pc::kScreenHeight; ++y)
        for (int x = 0; x < pc::kScreenWidth; ++x)
            if (screen.at(x, y) != 0) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ++ink.pixels;
            }
    return ink;
}

// The screen after `draw` runs on a freshly opened graphics screen.
inline const pc::Screen& drawn(const std::function<void()>& draw) {
    pc::headless::run(
        [&] {
            int driver = 0, mode = 0;
            pc::initgraph(&driver, &mode, "");
            draw();
        },
        {});
    return pc::headless::last_screen();
}

// Text in one style and justification, in white.
inline const pc::Screen& text(int font, int size, int x, int y, const char* s, int horiz = 0,
                              int vert = 0) {
    return drawn([&] {
        pc::settextstyle(font, 0, size);
        pc::settextjustify(horiz, vert);
        pc::outtextxy(x, y, s);
    });
}

} // namespace fonts_test
