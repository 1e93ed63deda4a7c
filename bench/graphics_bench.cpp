// The seed fill beside the memory floor: clearing the whole screen with
// memset. Each reports the time per pixel it paints (time_per_px).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include "platform/backend.h"
#include "platform/graphics/screen.h"
#include "platform/graphics/state.h"
#include "platform/pc.h"

namespace {

constexpr int kPixels = pc::kScreenWidth * pc::kScreenHeight;

void open_screen() {
    pc::reset_platform();
    int driver = 0, mode = 0;
    pc::initgraph(&driver, &mode, "");
}

void count_pixels(benchmark::State& state, int pixels = kPixels) {
    state.SetItemsProcessed(state.iterations() * pixels);
    state.counters["time_per_px"] = benchmark::Counter(
        pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

int count_colour(int colour) {
    const auto& p = pc::screen().pixels;
    return static_cast<int>(std::count(p.begin(), p.end(), colour));
}

// The whole screen in a dark-grey pattern; no pixel is brown, so every
// fill covers all of it again.
void BM_FillWholeScreen(benchmark::State& state) {
    open_screen();
    pc::setfillstyle(pc::LTBKSLASH_FILL, pc::DARKGRAY);
    for (auto _ : state) {
        pc::floodfill(258, 216, pc::BROWN);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}
BENCHMARK(BM_FillWholeScreen);

// The title picture's red fill inside its ellipse over the dark-grey hatch;
// the hatched screen is put back, untimed, before each fill.
void BM_FillTitleEllipse(benchmark::State& state) {
    open_screen();
    pc::setfillstyle(pc::LTBKSLASH_FILL, pc::DARKGRAY);
    pc::floodfill(258, 216, pc::DARKGRAY);
    pc::setcolor(pc::RED);
    pc::ellipse(320, 236, 0, 360, 309, 150);
    static pc::Screen before; // too large for the stack
    before = pc::screen();
    pc::setfillstyle(pc::SOLID_FILL, pc::YELLOW); // measures the inside once
    pc::floodfill(358, 242, pc::RED);
    const int inside = count_colour(pc::YELLOW);
    pc::setfillstyle(pc::LTSLASH_FILL, pc::RED);
    for (auto _ : state) {
        state.PauseTiming();
        pc::screen().pixels = before.pixels;
        state.ResumeTiming();
        pc::floodfill(358, 242, pc::RED);
        benchmark::ClobberMemory();
    }
    count_pixels(state, inside);
}
BENCHMARK(BM_FillTitleEllipse);

void BM_ClearScreenFloor(benchmark::State& state) {
    open_screen();
    for (auto _ : state) {
        std::memset(pc::screen().pixels.data(), 0, kPixels);
        benchmark::ClobberMemory();
    }
    count_pixels(state);
}
BENCHMARK(BM_ClearScreenFloor);

} // namespace
