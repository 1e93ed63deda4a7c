// The picture's layout in an output area; see scale.h.
#include "platform/backends/sdl/scale.h"

#include <algorithm>

#include "platform/graphics/screen.h"

namespace pc::sdl {

Layout fit(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    // 4:3 at the largest size inside the area: its width sets the size when
    // width / 640 <= height / 480, else its height (rounded to a pixel).
    Rect r{0, 0, width, height};
    if (width * kScreenHeight <= height * kScreenWidth) {
        r.h = std::max(1, (width * kScreenHeight + kScreenWidth / 2) / kScreenWidth);
    } else {
        r.w = std::max(1, (height * kScreenWidth + kScreenHeight / 2) / kScreenHeight);
    }
    r.x = (width - r.w) / 2;
    r.y = (height - r.h) / 2;
    const int step = std::max(1, r.w / kScreenWidth);
    const bool whole = r.w == step * kScreenWidth && r.h == step * kScreenHeight;
    return Layout{r, step, !whole};
}

int window_scale(int usable_w, int usable_h, int frame_w, int frame_h) {
    const int by_width = (usable_w - frame_w) / kScreenWidth;
    const int by_height = (usable_h - frame_h) / kScreenHeight;
    return std::max(1, std::min(by_width, by_height));
}

} // namespace pc::sdl
