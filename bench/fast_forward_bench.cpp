// Fast-forward: a record of a 300-key game replayed to its last key wait
// with no waits, no sound and no standard output, as a resumed game is
// (the page's figure, in Chromium, is bench/fast_forward_web.mjs).
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "platform/record/record.h"
#include "replay/keys.h"
#include "replay/replay.h"

namespace {

constexpr std::size_t kKeys = 300;

// The journal of the longest game (replay/keys.h) once it had read 300 codes.
pc::Record record_of_300_keys() {
    replay::Input input{replay::kLongestGameSeed, replay::longest_game_keys()};
    input.journal = true;
    std::string found;
    replay::play(input,
                 [&](const replay::Result& so_far, const pc::Screen&, const replay::KeyWaitInfo&) {
                     const pc::ParsedRecord p = pc::parse_record(so_far.journal);
                     if (found.empty() && p.record && p.record->code_count() >= kKeys)
                         found = so_far.journal;
                 });
    if (found.empty()) throw std::runtime_error("the game ended before 300 keys");
    return *pc::parse_record(found).record;
}

void BM_FastForward300Keys(benchmark::State& state) {
    replay::Input input;
    input.fast_forward = record_of_300_keys();
    for (auto _ : state) {
        const replay::Game game = replay::play(input);
        if (!game.result.refused.empty() || !game.result.script_ran_out)
            state.SkipWithError("the record did not fast-forward to its last wait");
        benchmark::DoNotOptimize(game.result.out);
    }
    state.counters["keys"] = static_cast<double>(input.fast_forward->code_count());
    state.counters["key_waits"] = static_cast<double>(input.fast_forward->waits.size());
}
BENCHMARK(BM_FastForward300Keys)->Unit(benchmark::kMillisecond);

} // namespace
