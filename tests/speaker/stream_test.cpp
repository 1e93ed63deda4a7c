// The speaker's sample stream: tones land on exact samples whatever the
// audio buffer size, retunes leave no gap, and the wave is band-limited.
#include "platform/speaker/stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

using pc::speaker::kLatencyMs;
using pc::speaker::kSampleRate;
using pc::speaker::kSamplesPerMs;
using pc::speaker::Stream;

struct Step {
    std::int64_t ms;
    std::uint32_t divisor;
};

// The turn chime as the services stamp it, starting at logical 1000 ms.
const std::vector<Step> kChime = {{1000, 1193}, {1080, 596}, {1160, 298}, {1240, 0}};

// Renders total samples in buffers of `buffer`, handing over each change
// once the stream has reached its logical time (as a game thread running
// in step with the audio would), the first one before any rendering.
std::vector<std::int16_t> play(const std::vector<Step>& steps, std::size_t buffer,
                               std::size_t total) {
    Stream wave;
    std::vector<std::int16_t> out(total);
    std::size_t next = 0;
    const std::int64_t origin = steps.front().ms;
    for (std::size_t at = 0; at < total; at += buffer) {
        while (next < steps.size() &&
               (steps[next].ms - origin) * kSamplesPerMs <= static_cast<std::int64_t>(at)) {
            wave.change(steps[next].ms, steps[next].divisor);
            ++next;
        }
        wave.render(out.data() + at, std::min(buffer, total - at));
    }
    return out;
}

std::int64_t first_sound(const std::vector<std::int16_t>& s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] != 0) return static_cast<std::int64_t>(i);
    return -1;
}

std::int64_t end_of_sound(const std::vector<std::int16_t>& s) {
    for (std::size_t i = s.size(); i > 0; --i)
        if (s[i - 1] != 0) return static_cast<std::int64_t>(i);
    return -1;
}

// Upward zero crossings between two samples, each counted once.
int rising_crossings(const std::vector<std::int16_t>& s, std::int64_t from, std::int64_t to) {
    int count = 0;
    for (std::int64_t i = from; i + 1 < to; ++i)
        if (s[i] < 0 && s[i + 1] >= 0) ++count;
    return count;
}

// Magnitude of one frequency in a stretch, Hann-windowed, relative to full scale.
double magnitude(const std::vector<std::int16_t>& s, std::int64_t from, std::int64_t n, double hz) {
    double re = 0, im = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (n - 1));
        const double a = 2 * std::numbers::pi * hz * i / kSampleRate;
        re += w * s[from + i] * std::cos(a);
        im += w * s[from + i] * std::sin(a);
    }
    return std::hypot(re, im) / n;
}

TEST(SpeakerStream, ChimeLandsOnExactSamplesWhateverTheBufferSize) {
    const std::size_t total = 24000;
    const std::vector<std::int16_t> reference = play(kChime, 1, total);
    for (const std::size_t buffer : {7u, 480u, 512u, 4096u}) {
        EXPECT_EQ(play(kChime, buffer, total), reference) << "buffer " << buffer;
    }
    const std::int64_t start = kLatencyMs * kSamplesPerMs;
    EXPECT_EQ(first_sound(reference), start);
    EXPECT_EQ(end_of_sound(reference), start + 3 * 80 * kSamplesPerMs);
}

// The short-cut chime's rests are silence of exactly their length, however
// the audio callbacks bunch up: a rest longer than the latency has played
// out before the next tone is handed over, and must not move that tone.
TEST(SpeakerStream, RestsKeepTheirLengthWhateverTheBufferSize) {
    const std::vector<Step> chime = {{1000, 331}, {1040, 0}, {1070, 331}, {1110, 0},
                                     {1190, 411}, {1230, 0}, {1260, 411}, {1320, 0}};
    const std::size_t total = 24000;
    const std::vector<std::int16_t> reference = play(chime, 1, total);
    for (const std::size_t buffer : {480u, 1920u, 2400u}) {
        EXPECT_EQ(play(chime, buffer, total), reference) << "buffer " << buffer;
    }
    const std::int64_t start = kLatencyMs * kSamplesPerMs;
    const std::pair<int, int> tones[] = {{0, 40}, {70, 110}, {190, 230}, {260, 320}};
    std::int64_t previous_end = start;
    for (const auto& [from, to] : tones) {
        const std::int64_t a = start + from * kSamplesPerMs, b = start + to * kSamplesPerMs;
        const std::vector<std::int16_t> rest(reference.begin() + previous_end,
                                             reference.begin() + a);
        EXPECT_EQ(end_of_sound(rest), -1) << "sound in the rest before " << from << " ms";
        EXPECT_NE(reference[a], 0) << "tone at " << from << " ms";
        EXPECT_NE(reference[b - 1], 0) << "tone up to " << to << " ms";
        previous_end = b;
    }
    EXPECT_EQ(end_of_sound(reference), start + 320 * kSamplesPerMs);
}

TEST(SpeakerStream, EachToneHasItsPitchAndRetunesLeaveNoGap) {
    const std::vector<std::int16_t> s = play(kChime, 480, 24000);
    const std::int64_t start = kLatencyMs * kSamplesPerMs;
    const std::int64_t tone = 80 * kSamplesPerMs;
    const double hz[] = {1193181.0 / 1193, 1193181.0 / 596, 1193181.0 / 298};
    for (int k = 0; k < 3; ++k) {
        // 80 ms hold 80 periods of 1 kHz, 160 of 2 kHz, 320 of 4 kHz, give or take the edges.
        const int periods = rising_crossings(s, start + k * tone, start + (k + 1) * tone);
        EXPECT_NEAR(periods, hz[k] * 0.080, 1.0) << "tone " << k;
    }
    int longest_zero_run = 0;
    for (std::int64_t i = start, run = 0; i < start + 3 * tone; ++i) {
        run = s[i] == 0 ? run + 1 : 0;
        longest_zero_run = std::max<int>(longest_zero_run, static_cast<int>(run));
    }
    EXPECT_LE(longest_zero_run, 1);
}

// A naive 4 kHz square folds its 13th harmonic (52.05 kHz) back to 4.05 kHz
// at a 13th of the fundamental (-22 dB); the smoothed edges keep it far lower.
TEST(SpeakerStream, HighToneIsBandLimited) {
    const std::vector<std::int16_t> s = play({{0, 298}, {1000, 0}}, 480, 60000);
    const std::int64_t from = kLatencyMs * kSamplesPerMs + 1000;
    const double f = 1193181.0 / 298;
    const double fundamental = magnitude(s, from, 24000, f);
    const double alias = magnitude(s, from, 24000, 13 * f - kSampleRate);
    EXPECT_GT(fundamental, 0.0);
    EXPECT_LT(20 * std::log10(std::abs(alias) / fundamental), -40.0);
}

// After a sequence has ended, the next one is placed from where the stream
// is then, however far the logical clock has jumped (a key wait).
TEST(SpeakerStream, NextSequenceStartsOneLatencyAfterItsFirstChange) {
    Stream wave;
    std::vector<std::int16_t> out(48000);
    wave.change(0, 1193);
    wave.change(80, 0);
    wave.render(out.data(), 12000);
    wave.change(987654, 596);
    wave.change(987654 + 40, 0);
    wave.render(out.data() + 12000, 36000);
    std::vector<std::int16_t> second(out.begin() + 12000, out.end());
    EXPECT_EQ(first_sound(second), kLatencyMs * kSamplesPerMs);
    EXPECT_EQ(end_of_sound(second), kLatencyMs * kSamplesPerMs + 40 * kSamplesPerMs);
}

// An output that reports its buffers: a sequence starts on the first sample
// it has not rendered yet, so it goes out with the next buffer.
TEST(SpeakerStream, ABufferedOutputStartsASequenceWithItsNextBuffer) {
    Stream wave(256);
    std::vector<std::int16_t> out(1000);
    wave.render(out.data(), 1000);
    EXPECT_EQ(wave.change(5000, 1193), 1000);
    EXPECT_EQ(wave.change(5080, 0), 1000 + 80 * kSamplesPerMs);
}

// However many changes pile up before the audio side renders them, the last
// one set is where the speaker ends: a flood of tones then nosound is silent.
TEST(SpeakerStream, AFloodOfChangesStillEndsInTheLastState) {
    pc::speaker::SquareWave wave;
    for (int i = 0; i < 1100; ++i)
        wave.at(i, 1193 + static_cast<std::uint32_t>(i % 7));
    wave.at(1100, 0);
    std::vector<std::int16_t> out(48000);
    wave.render(out.data(), out.size());
    EXPECT_NE(first_sound(out), -1);
    EXPECT_LE(end_of_sound(out), 1100);
}

TEST(SpeakerStream, PitchAboveNyquistIsSilent) {
    Stream wave;
    std::vector<std::int16_t> out(9600, 1);
    wave.change(0, 40); // 29.8 kHz
    wave.render(out.data(), out.size());
    EXPECT_EQ(first_sound(out), -1);
}

// Time the output was away (a device reopening) is skipped, not rendered:
// the changes it held take effect, so a tone already due is sounding when
// rendering resumes and still ends on its own sample.
TEST(SpeakerStream, SkippedTimeAppliesTheChangesItHeld) {
    Stream wave;
    wave.change(0, 1193);
    wave.change(80, 0);
    wave.skip(3000);
    EXPECT_EQ(wave.position(), 3000);
    std::vector<std::int16_t> out(9600);
    wave.render(out.data(), out.size());
    EXPECT_EQ(first_sound(out), 0);
    EXPECT_EQ(end_of_sound(out), (kLatencyMs + 80) * kSamplesPerMs - 3000);
}

TEST(SpeakerStream, CountsDownToRestAndToPlayedOut) {
    using pc::speaker::kNever;
    using pc::speaker::kRestAfterMs;
    Stream wave;
    std::vector<std::int16_t> out(4800);
    wave.change(0, 1193);
    EXPECT_EQ(wave.samples_until_rest(), kNever);
    wave.change(80, 0);
    const std::int64_t end = (kLatencyMs + 80) * kSamplesPerMs;
    EXPECT_EQ(wave.samples_until_heard(480), end + 480);
    wave.render(out.data(), out.size());
    EXPECT_EQ(wave.samples_until_heard(480), end + 480 - 4800);
    EXPECT_EQ(wave.samples_until_rest(), end + kRestAfterMs * kSamplesPerMs - 4800);
    wave.skip(kRestAfterMs * kSamplesPerMs);
    EXPECT_EQ(wave.samples_until_heard(480), 0);
    EXPECT_EQ(wave.samples_until_rest(), end - 4800);
    wave.skip(end);
    EXPECT_EQ(wave.samples_until_rest(), 0);
}

// An end cut short (a signal, the window closed, q) while the game has run
// ahead of the output: what has been rendered stays, every change after it
// is dropped and the speaker falls silent there, whether the changes ahead
// were queued or the last tone had no end yet; a change after the cut
// starts a sequence afresh where the output is.
TEST(SpeakerStream, ACutEndsTheSoundWhereTheOutputIs) {
    using pc::speaker::kRestAfterMs;
    struct Case {
        const char* what;
        std::vector<Step> placed; // all placed before the first buffer
        std::int64_t cut_at;      // samples rendered at the cut
    };
    const Case cases[] = {
        {"the chime's later tones queued", kChime, 100 * kSamplesPerMs},
        {"a tone with no end yet", {{1000, 1193}}, 30 * kSamplesPerMs},
        {"at the first sample", kChime, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stream wave(512);
        for (const Step& step : c.placed)
            wave.change(step.ms, step.divisor);
        std::vector<std::int16_t> before(static_cast<std::size_t>(c.cut_at));
        wave.render(before.data(), before.size());
        wave.cut();
        EXPECT_EQ(wave.samples_until_heard(0), 0);
        EXPECT_EQ(wave.samples_until_rest(), kRestAfterMs * kSamplesPerMs);
        std::vector<std::int16_t> after(24000);
        wave.render(after.data(), after.size());
        EXPECT_EQ(end_of_sound(after), -1) << "sound after the cut";
        if (c.cut_at > 0) {
            EXPECT_EQ(first_sound(before), 0);
            EXPECT_GT(end_of_sound(before), c.cut_at - 48) << "sounding up to the cut";
        }
        EXPECT_EQ(wave.change(5000, 1193), wave.position()) << "pinned afresh at the output";
    }
}

} // namespace
