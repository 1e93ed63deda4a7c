// Whole runs of the game's tunes through a simulated output: the game
// thread stamps each change with its logical clock and, as the clock service
// does, ends each delay when the stream says the output has got there; the
// output takes its buffers on its own clock, one or several at a time. Every tone
// and rest must land exactly its length after the change before it, and
// reach the stream before the output renders its sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "game/tunes.h"
#include "platform/speaker/stream.h"
#include "platform/speaker/timer.h"

namespace {

using pc::speaker::kNever;
using pc::speaker::kSampleRate;
using pc::speaker::kSamplesPerMs;
using pc::speaker::Stream;

// An output granting buffers of `buffer` samples that wakes every
// at_once buffers and renders them all at once, its clock `speed` times
// the system's. One that pushes (a sound server we keep full) also takes
// every final sample the moment a change is placed, asks only for what
// keeps it at its usual at_once buffers, and tells how much it holds.
struct Output {
    std::int64_t buffer;
    int at_once;
    double speed;
    bool pushes = false;
};

struct Case {
    const char* what;
    Output output;
    int late_ms; // the game thread wakes up to this late
    int play_ms; // tunes back to back (keys typed ahead) for this long
    int wait_ms; // then a key wait this long (0: none) ...
    int open_ms; // ... after which the output takes this long to open again
};

struct Placed {
    int opened; // the output's opening it went to
    int sequence;
    std::int64_t logical_ms;
    std::int64_t sample;
    std::int64_t position; // rendered when the change was made
    std::int64_t heard;    // played by then, for an output that pushes
};

const quill::Tune* const kTunes[] = {&quill::turn_chime, &quill::shortcut_chime,
                                     &quill::setback_slide, &quill::advance_warble,
                                     &quill::win_fanfare};

// The system clock in microseconds; the game's clock service over it (its
// logical clock and origin), the output on its own schedule.
class Game {
  public:
    explicit Game(const Case& c) : c_(c), stream_(c.output.buffer), random_(7) { open(0); }

    void play(int ms) {
        const std::int64_t until = logical_ + ms;
        for (int n = 0; logical_ < until; ++n) {
            const quill::Tune& tune = *kTunes[n % std::size(kTunes)];
            for (const quill::Step& step : tune) {
                const std::uint32_t d =
                    step.hz == quill::kRest ? 0 : pc::speaker::divisor_for(step.hz);
                if (step.hz == quill::kRest || d != 0) change(d);
                delay(step.ms);
            }
            change(0);
            ++sequence_;
            work(static_cast<int>(random_() % 15)); // the game's own work between tunes
        }
    }

    // A key wait: the output rests once its silence has lasted, and wakes
    // (a new stream, as the driver opens a device) for the next tone.
    void key_wait(int ms) {
        waiting_ = true;
        sleep_until(now_ + std::int64_t{ms} * 1000);
        waiting_ = false;
        logical_ = std::max(logical_, now_ / 1000 - origin_);
    }

    const std::vector<Placed>& placed() const { return placed_; }
    bool rested() const { return rested_; }

  private:
    void change(std::uint32_t divisor) {
        if (!open_) {
            work(c_.open_ms);
            open(now_);
        }
        const std::int64_t position = stream_.position();
        placed_.push_back(
            {opened_, sequence_, logical_, stream_.change(logical_, divisor), position, heard()});
        if (c_.output.pushes) {
            scratch_.resize(static_cast<std::size_t>(stream_.final_ahead()));
            stream_.render_ahead(scratch_.data(), scratch_.size());
        }
    }

    // What an output that pushes has played by now: its last wake's, and
    // its clock since, up to what it has been given.
    std::int64_t heard() const {
        if (!c_.output.pushes) return 0;
        const auto since = static_cast<std::int64_t>(static_cast<double>(now_ - pulled_at_) *
                                                     kSampleRate * c_.output.speed / 1e6);
        return std::min(played_ + since, stream_.position());
    }
    std::int64_t usual() const { return c_.output.at_once * c_.output.buffer; }

    void delay(int ms) {
        logical_ += ms;
        for (;;) {
            const std::int64_t own = origin_ + logical_;
            if (c_.output.pushes) stream_.follow(stream_.position() - heard() - usual(), now_);
            const std::int64_t us = stream_.due_us(logical_);
            const std::int64_t due = us == kNever ? own : std::min(floor_ms(us), own + 250);
            if (now_ >= due * 1000) {
                origin_ = due - logical_;
                return;
            }
            const int late = c_.late_ms > 0 ? static_cast<int>(random_() % (c_.late_ms * 1000)) : 0;
            sleep_until(due * 1000 + late);
        }
    }

    void work(int ms) { sleep_until(now_ + std::int64_t{ms} * 1000); }

    void sleep_until(std::int64_t t) {
        while (now_ < t)
            step_output(t);
    }

    // Runs the output until its next wake or t, whichever is first.
    void step_output(std::int64_t t) {
        if (!open_ || next_pull_ > t) {
            now_ = t;
            return;
        }
        now_ = next_pull_;
        if (c_.output.pushes) {
            played_ = std::min(played_ + usual(), stream_.position());
            pulled_at_ = now_;
        }
        for (int i = 0; i < c_.output.at_once; ++i) {
            if (c_.output.pushes && stream_.position() - played_ >= usual()) break;
            scratch_.resize(static_cast<std::size_t>(c_.output.buffer));
            stream_.render(scratch_.data(), scratch_.size(), now_);
        }
        next_pull_ += static_cast<std::int64_t>(1e6 * c_.output.at_once * c_.output.buffer /
                                                kSampleRate / c_.output.speed);
        if (c_.output.pushes) stream_.follow(stream_.position() - heard() - usual(), now_);
        if (waiting_ && stream_.samples_until_rest() == 0) {
            open_ = false; // closed: nothing renders while the game waits
            rested_ = true;
        }
    }

    void open(std::int64_t at) {
        stream_ = Stream(c_.output.buffer);
        stream_.start_clock(at);
        open_ = true;
        ++opened_;
        next_pull_ = at; // the first buffers are taken at once
        played_ = -usual();
        pulled_at_ = at;
    }

    static std::int64_t floor_ms(std::int64_t us) {
        return us >= 0 ? us / 1000 : -((-us + 999) / 1000);
    }

    Case c_;
    Stream stream_;
    std::mt19937 random_;
    std::vector<std::int16_t> scratch_;
    std::vector<Placed> placed_;
    std::int64_t now_ = 0;
    std::int64_t origin_ = 0;
    std::int64_t logical_ = 0;
    std::int64_t next_pull_ = 0;
    std::int64_t played_ = 0;    // an output that pushes: played at its last wake
    std::int64_t pulled_at_ = 0; // ... which was then
    bool open_ = false;
    bool waiting_ = false;
    bool rested_ = false;
    int sequence_ = 0;
    int opened_ = 0;
};

constexpr std::int64_t kSmall = 256;  // what the desktop asks for
constexpr std::int64_t kLarge = 2048; // what a sound server may grant instead

const Case kCases[] = {
    {"one buffer at a time", {kSmall, 1, 1.0}, 5, 60000, 0, 0},
    {"two buffers at a time", {kSmall, 2, 1.0}, 5, 60000, 0, 0},
    {"three buffers at a time", {kSmall, 3, 1.0}, 5, 60000, 0, 0},
    {"three large buffers at a time", {kLarge, 3, 1.0}, 5, 60000, 0, 0},
    {"an output clock 2 % fast", {kSmall, 2, 1.02}, 5, 60000, 0, 0},
    {"an output clock 2 % slow", {kSmall, 2, 0.98}, 5, 60000, 0, 0},
    {"large buffers, 2 % fast", {kLarge, 1, 1.02}, 5, 60000, 0, 0},
    {"large buffers, 2 % slow", {kLarge, 1, 0.98}, 5, 60000, 0, 0},
    {"every core busy: the game wakes up to 25 ms late", {kSmall, 3, 1.02}, 25, 60000, 0, 0},
    // The game thread stalls inside a tune (it presents the screen at a
    // tune's first delay, a starved X server makes its waits come back late):
    // it runs far enough ahead of the output that its changes still come in
    // time.
    {"the game wakes up to 150 ms late", {kSmall, 2, 1.0}, 150, 60000, 0, 0},
    {"the game wakes up to 190 ms late, large buffers, 2 % fast",
     {kLarge, 1, 1.02},
     190,
     60000,
     0,
     0},
    {"rest and wake, the next key arriving while the output opens",
     {kSmall, 2, 1.0},
     5,
     2000,
     1500,
     30},
    {"rest and wake of a large-buffered output", {kLarge, 3, 0.98}, 5, 2000, 1500, 60},
    // A sound server we keep full: it holds the rest of each tune, and the
    // game follows what it has played, not what it has been given.
    {"a server kept full", {kSmall, 6, 1.0, true}, 5, 60000, 0, 0},
    {"a server kept full, its clock 2 % fast", {kSmall, 6, 1.02, true}, 25, 60000, 0, 0},
    {"a server kept full, its clock 2 % slow", {kSmall, 6, 0.98, true}, 25, 60000, 0, 0},
    {"a server kept full, the game up to 190 ms late", {kSmall, 6, 1.0, true}, 190, 60000, 0, 0},
    {"a server kept full, rest and wake", {kSmall, 6, 1.0, true}, 5, 2000, 1500, 30},
};

TEST(SpeakerFollow, EveryToneAndRestKeepsItsLength) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Game run(c);
        run.play(c.play_ms);
        if (c.wait_ms > 0) {
            run.key_wait(c.wait_ms);
            EXPECT_TRUE(run.rested()) << "the output never rested";
            run.play(c.play_ms);
        }
        const std::vector<Placed>& placed = run.placed();
        ASSERT_GT(placed.size(), 100u);
        int late = 0, wrong = 0;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const Placed& p = placed[i];
            if (p.sample < p.position) ++late;
            if (i > 0 && placed[i - 1].sequence == p.sequence &&
                p.sample - placed[i - 1].sample !=
                    (p.logical_ms - placed[i - 1].logical_ms) * kSamplesPerMs)
                ++wrong;
            if (i > 0 && placed[i - 1].opened == p.opened) {
                EXPECT_GE(p.sample, placed[i - 1].sample) << "change " << i;
            }
        }
        EXPECT_EQ(late, 0) << "changes made after the output rendered their sample";
        if (c.output.pushes) {
            // The game keeps to what is heard: never further ahead of it
            // than its run ahead and the server's usual buffering.
            const std::int64_t most = Stream(c.output.buffer).run_ahead() +
                                      c.output.at_once * c.output.buffer + kSamplesPerMs;
            std::int64_t lead = 0;
            for (const Placed& p : placed)
                lead = std::max(lead, p.sample - p.heard);
            EXPECT_LE(lead, most) << "the game ran ahead of what is heard";
        }
        EXPECT_EQ(wrong, 0) << "tones or rests not exactly their length, of " << placed.size();
    }
}

} // namespace
