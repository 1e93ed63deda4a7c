// The game's own work: the three opening pictures drawn in full, whole
// games reported per turn, and the present step that turns the screen into
// a display's 32-bit pixels, beside its floor (memset of the same bytes).
// The pictures compare with BM_ClearScreenFloor in graphics_bench.cpp.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "game/key_waits.h"
#include "platform/backend.h" // push_key
#include "platform/graphics/screen.h"
#include "platform/pc.h"
#include "replay/pictures.h"
#include "replay/replay.h"
#include "screens/screens.h"

namespace {

constexpr int kPixels = pc::kScreenWidth * pc::kScreenHeight;

// The screen each picture is drawn over, as the game leaves it.
const pc::Screen& title_screen() {
    static const pc::Screen s = replay::draw(replay::Picture::title);
    return s;
}
const pc::Screen& instructions_screen() {
    static const pc::Screen s = replay::draw(replay::Picture::instructions);
    return s;
}

// Times draw over the screen before, put back untimed before each run, in a
// headless run with graphics open and the board data filled. A picture that
// ends in a key wait finds its key typed ahead.
void time_drawing(benchmark::State& state, const pc::Screen& before, void (*draw)(),
                  bool waits_for_key = false) {
    replay::run(
        [&] {
            int driver = 0, mode = 0;
            pc::initgraph(&driver, &mode, "");
            quill::df();
            for (auto _ : state) {
                state.PauseTiming();
                pc::screen().pixels = before.pixels;
                if (waits_for_key) pc::push_key(' ');
                state.ResumeTiming();
                draw();
                benchmark::ClobberMemory();
            }
        },
        {});
}

void BM_TitlePicture(benchmark::State& state) {
    static const pc::Screen blank;
    time_drawing(state, blank, quill::intro);
}
BENCHMARK(BM_TitlePicture)->Unit(benchmark::kMicrosecond);

void BM_InstructionsPicture(benchmark::State& state) {
    time_drawing(state, title_screen(), quill::inst, true);
}
BENCHMARK(BM_InstructionsPicture)->Unit(benchmark::kMicrosecond);

void BM_BoardPicture(benchmark::State& state) {
    time_drawing(state, instructions_screen(), quill::drsc);
}
BENCHMARK(BM_BoardPicture)->Unit(benchmark::kMicrosecond);

// Whole four-player games to the win on the headless backend (pictures,
// turns, tunes on the virtual clock), reported per turn.
void BM_GamePerTurn(benchmark::State& state) {
    replay::Input input{0, {'4'}};
    input.keys.insert(input.keys.end(), 2000, ' ');
    double turns = 0;
    for (auto _ : state) {
        ++input.wall_seconds; // a different game each time
        const replay::Result r = replay::play(input).result;
        for (const pc::KeyWaitInfo& wait : r.key_waits)
            turns += wait.kind == static_cast<int>(quill::KeyWait::roll);
    }
    state.counters["turns_per_game"] =
        benchmark::Counter(turns, benchmark::Counter::kAvgIterations);
    state.counters["time_per_turn"] =
        benchmark::Counter(turns, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GamePerTurn)->Unit(benchmark::kMicrosecond);

// The present step: a palette lookup for every pixel.
void BM_PresentToArgb(benchmark::State& state) {
    static pc::Screen screen;
    for (int i = 0; i < kPixels; ++i)
        screen.pixels[i] = static_cast<std::uint8_t>(i * 7 % 16);
    std::vector<std::uint32_t> out(kPixels);
    for (auto _ : state) {
        pc::to_argb(screen, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPixels * 4);
}
BENCHMARK(BM_PresentToArgb)->Unit(benchmark::kMicrosecond);

// Its floor: writing the same 1,228,800 bytes.
void BM_PresentFloorMemset(benchmark::State& state) {
    std::vector<std::uint32_t> out(kPixels);
    int v = 0;
    for (auto _ : state) {
        std::memset(out.data(), ++v & 0xff, out.size() * 4);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPixels * 4);
}
BENCHMARK(BM_PresentFloorMemset)->Unit(benchmark::kMicrosecond);

} // namespace
