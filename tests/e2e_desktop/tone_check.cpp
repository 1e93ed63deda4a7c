// Checks a recording of the desktop game's speaker against the game itself:
// finds the clock whose headless game (the player count, then spaces) wrote
// the same standard output, takes its speaker timeline, and compares the
// recording sample for sample with the square wave of each tune in turn.
// Every tone and rest must be exactly its length and pitch; between tunes
// the silence may be any length (none at all when keys were typed ahead).
//   tone_check RECORDING STDOUT WALL_FROM WALL_TO PLAYERS [KEY_WAIT [TUNES]]
// RECORDING: raw signed 16-bit mono samples at 48 kHz. With KEY_WAIT (its
// number, the title's 0) the recording starts with the first tune after that
// key wait began: it must be heard whole, and every tune after it (or the
// first TUNES of them, the recording going on with the rest). Prints what it
// found, the worst tone-length error in samples; exits 1 on any error.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/speaker/schedule.h"
#include "platform/speaker/square_wave.h"
#include "replay/replay.h"

namespace {

using pc::speaker::kSamplesPerMs;
using pc::speaker::SquareWave;
using Samples = std::vector<std::int16_t>;

std::string read_bytes(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

Samples read_samples(const char* path) {
    const std::string bytes = read_bytes(path);
    Samples s(bytes.size() / 2);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                         static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
    return s;
}

// One tune as played: its changes from its start (rests included), ending
// with the silence that closes it.
struct Tune {
    std::size_t first;     // its first change in the timeline
    std::int64_t start_ms; // in the headless game, for messages
    std::vector<pc::headless::SpeakerChange> changes;
    std::int64_t length_ms;
};

// Tunes end with a silence followed at once by the next tune's first tone
// (keys typed ahead) or by nothing; a silence with time after it is a rest.
std::vector<Tune> tunes_of(const std::vector<pc::headless::SpeakerChange>& timeline) {
    std::vector<Tune> tunes;
    Tune tune;
    for (std::size_t i = 0; i < timeline.size(); ++i) {
        const auto& c = timeline[i];
        if (tune.changes.empty()) {
            if (c.divisor == 0) continue; // a silence that sets nothing
            tune.start_ms = c.ms;
            tune.first = i;
        }
        tune.changes.push_back({c.ms - tune.start_ms, c.divisor});
        const bool last = i + 1 == timeline.size() || timeline[i + 1].ms == c.ms;
        if (c.divisor == 0 && last) {
            tune.length_ms = c.ms - tune.start_ms;
            tunes.push_back(tune);
            tune = {};
        }
    }
    return tunes;
}

// The headless game with this standard output, and how many speaker changes
// it had made when key wait number `wait` began.
std::optional<replay::Game> game_of(const std::string& out, std::int64_t from, std::int64_t to,
                                    int players, std::int64_t wait, std::int64_t& wall,
                                    std::size_t& changes_before) {
    for (wall = from; wall <= to; ++wall) {
        replay::Input input{wall, {'0' + players}, false};
        input.keys.insert(input.keys.end(), 4000, ' ');
        replay::Game game = replay::play(input, [&](const replay::Result& so_far, const pc::Screen&,
                                                    const replay::KeyWaitInfo& info) {
            if (info.number == wait) changes_before = so_far.speaker.size();
        });
        if (game.result.out == out) return game;
    }
    return std::nullopt;
}

// The wave of a tune starting at `start`, after the previous one ended at
// `end` (at once when start == end): the samples from end to the tune's end.
Samples synthesize(SquareWave& wave, const Tune& tune, std::int64_t end, std::int64_t start) {
    if (start > end) wave.at(end, 0);
    for (const auto& c : tune.changes)
        wave.at(start + c.ms * kSamplesPerMs, c.divisor);
    Samples s(static_cast<std::size_t>(start + tune.length_ms * kSamplesPerMs - end));
    wave.render(s.data(), s.size());
    return s;
}

// Samples from `at` that agree with `want`.
std::size_t agreeing(const Samples& rec, std::int64_t at, const Samples& want) {
    std::size_t n = 0;
    while (n < want.size() &&
           at + static_cast<std::int64_t>(n) < static_cast<std::int64_t>(rec.size()) &&
           rec[static_cast<std::size_t>(at) + n] == want[n])
        ++n;
    return n;
}

// How many samples the recording is late (+) or early (-) against `want`
// after it first differs at index k of a stretch that starts at `at`: where
// a stretch of the wave a little further on is found again.
std::optional<std::int64_t> shift_at(const Samples& rec, std::int64_t at, const Samples& want,
                                     std::size_t k) {
    const auto size = static_cast<std::int64_t>(rec.size());
    for (const std::size_t skip : {100u, 500u, 2000u}) {
        const std::size_t from = k + skip, to = from + 100;
        if (to > want.size()) break;
        const std::int64_t here = at + static_cast<std::int64_t>(from);
        for (std::int64_t d = 0; d < 48000; ++d) {
            for (const std::int64_t shift : {d, -d}) {
                if (here + shift < 0 || here + shift + 100 > size) continue;
                if (std::equal(want.begin() + static_cast<std::ptrdiff_t>(from),
                               want.begin() + static_cast<std::ptrdiff_t>(to),
                               rec.begin() + here + shift))
                    return shift;
            }
        }
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6 || argc > 8) {
        std::fprintf(stderr, "usage: tone_check RECORDING STDOUT WALL_FROM WALL_TO PLAYERS "
                             "[KEY_WAIT [TUNES]]\n");
        return 2;
    }
    const Samples rec = read_samples(argv[1]);
    std::int64_t wall = 0;
    std::size_t changes_before = 0;
    const std::int64_t wait = argc >= 7 ? std::atoll(argv[6]) : -1;
    const std::size_t only = argc == 8 ? std::strtoull(argv[7], nullptr, 10) : SIZE_MAX;
    const auto game = game_of(read_bytes(argv[2]), std::atoll(argv[3]), std::atoll(argv[4]),
                              std::atoi(argv[5]), wait, wall, changes_before);
    if (!game) {
        std::printf("no clock from %s to %s plays this standard output\n", argv[3], argv[4]);
        return 1;
    }
    std::vector<Tune> tunes = tunes_of(game->result.speaker);
    const auto heard = std::find_if(tunes.begin(), tunes.end(),
                                    [&](const Tune& t) { return t.first >= changes_before; });
    if (heard != tunes.begin())
        std::printf("%zu tunes before key wait %lld not recorded\n",
                    static_cast<std::size_t>(heard - tunes.begin()), static_cast<long long>(wait));
    tunes.erase(tunes.begin(), heard);
    const bool all = only >= tunes.size();
    tunes.resize(std::min(only, tunes.size()));
    SquareWave wave;
    std::int64_t end = 0, tones = 0;
    for (std::size_t i = 0; i < tunes.size(); ++i) {
        const Tune& tune = tunes[i];
        // Either straight on from the last tune, or from silence at the next sound.
        std::int64_t next = end;
        while (next < static_cast<std::int64_t>(rec.size()) &&
               rec[static_cast<std::size_t>(next)] == 0)
            ++next;
        std::vector<std::int64_t> starts = {next};
        if (i > 0 && next != end) starts.insert(starts.begin(), end);
        SquareWave best_wave;
        Samples best;
        std::int64_t best_start = 0;
        std::size_t best_agree = 0;
        for (const std::int64_t start : starts) {
            SquareWave w = wave;
            Samples s = synthesize(w, tune, end, start);
            const std::size_t n = agreeing(rec, end, s);
            if (best.empty() || n > best_agree) {
                best_wave = w, best = s, best_start = start, best_agree = n;
            }
        }
        if (best_agree < best.size()) {
            // The first error is told; what follows it cannot be placed for sure.
            const std::int64_t at_ms =
                (end + static_cast<std::int64_t>(best_agree) - best_start) / kSamplesPerMs;
            const auto shift = shift_at(rec, end, best, best_agree);
            std::printf("tune %zu of %zu (at %lld ms in the game) differs %lld ms into it: ", i,
                        tunes.size(), static_cast<long long>(tune.start_ms),
                        static_cast<long long>(at_ms));
            if (shift)
                std::printf("the wave goes on %+lld samples from where it should\n",
                            static_cast<long long>(*shift));
            else
                std::printf("the wave is not found again\n");
            return 1;
        }
        tones += static_cast<std::int64_t>(tune.changes.size()) - 1;
        wave = best_wave;
        end = best_start + tune.length_ms * kSamplesPerMs;
    }
    const auto after = std::count_if(rec.begin() + std::min<std::int64_t>(end, rec.size()),
                                     rec.end(), [](std::int16_t v) { return v != 0; });
    std::printf("clock %lld: %zu tunes, %lld tones and rests, each exactly its length and pitch "
                "(tone-length error 0 samples); %lld samples of sound after the last tune\n",
                static_cast<long long>(wall), tunes.size(), static_cast<long long>(tones),
                static_cast<long long>(after));
    return after == 0 || !all ? 0 : 1;
}
