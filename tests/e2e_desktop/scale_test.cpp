// The desktop picture's layout: a whole multiple of 640 x 480 only when it
// fills the area, otherwise the largest whole-number step then a smooth one;
// and the windowed size that fits a usable area with the window's frame.
#include <gtest/gtest.h>

#include "platform/backends/sdl/scale.h"

namespace pc::sdl {
namespace {

struct FitCase {
    int width, height;
    Layout want;
};

TEST(Fit, WholeMultiplesExactlyOtherwiseSharpAndAlways4By3) {
    const FitCase cases[] = {
        {640, 480, {{0, 0, 640, 480}, 1, false}},
        {1280, 960, {{0, 0, 1280, 960}, 2, false}},
        {2560, 1920, {{0, 0, 2560, 1920}, 4, false}},
        {1920, 1080, {{240, 0, 1440, 1080}, 2, true}}, // 2.25
        {3840, 2160, {{480, 0, 2880, 2160}, 4, true}}, // 4.5
        {1280, 1024, {{0, 32, 1280, 960}, 2, false}},  // bars above and below
        {1300, 960, {{10, 0, 1280, 960}, 2, false}},   // bars left and right
        {666, 500, {{0, 0, 666, 500}, 1, true}},       // 1.04, no moire
        {1000, 700, {{33, 0, 933, 700}, 1, true}},
        {1366, 768, {{171, 0, 1024, 768}, 1, true}}, // 1.6
        {320, 240, {{0, 0, 320, 240}, 1, true}},     // smaller than the picture
        {0, 0, {{0, 0, 1, 1}, 1, true}},             // a window being made
    };
    for (const FitCase& c : cases) {
        const Layout got = fit(c.width, c.height);
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(got.picture, c.want.picture);
        EXPECT_EQ(got.step, c.want.step);
        EXPECT_EQ(got.smooth, c.want.smooth);
    }
}

struct WindowCase {
    int usable_w, usable_h, frame_w, frame_h, want;
};

TEST(WindowScale, CountsTheFrameInsideTheUsableArea) {
    const WindowCase cases[] = {
        {1280, 960, 0, 0, 2},                         // no frame: the whole screen
        {1280, 960, 2, 25, 1},                        // a title bar: 1280 x 960 would spill over
        {1920, 1080, 2, 25, 2},                       // 985 px high with the frame
        {1920, 1055, 2, 25, 2},                       // a panel's worth less, still fits
        {1920, 984, 2, 25, 1},                        // one pixel short {3840, 2160, 2, 25, 4},
        {800, 600, 2, 25, 1},   {600, 400, 2, 25, 1}, // too small for any: the smallest window
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.usable_w) + " x " + std::to_string(c.usable_h));
        EXPECT_EQ(window_scale(c.usable_w, c.usable_h, c.frame_w, c.frame_h), c.want);
    }
}

} // namespace
} // namespace pc::sdl
