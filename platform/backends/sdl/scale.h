// Where the 640 x 480 picture goes in an output area, and how it gets there,
// so that every source pixel shows at the same size: a whole multiple when
// the picture fills the area at one, otherwise a sharp scale (the largest
// whole-number nearest-neighbour step, then one smooth step to the final
// size). Plain code with no SDL calls, so tests check it directly.
#pragma once

namespace pc::sdl {

struct Rect {
    int x, y, w, h;
    bool operator==(const Rect&) const = default;
};

struct Layout {
    Rect picture; // inside the area, 4:3, centred between black bars
    int step;     // the whole-number nearest-neighbour scale, at least 1
    bool smooth;  // then a smooth step from step times 640 x 480 to picture
};

// The layout of the picture in an output area of width x height pixels.
Layout fit(int width, int height);

// The largest whole multiple of 640 x 480 whose window, frame included,
// lies inside a usable area of width x height (at least 1).
int window_scale(int usable_w, int usable_h, int frame_w, int frame_h);

} // namespace pc::sdl
