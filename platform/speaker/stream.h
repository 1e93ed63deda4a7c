// The speaker for a backend that renders its own samples: the game's
// changes placed by the schedule, played by the square wave, and the
// output's clock that the game follows while a sequence sounds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/speaker/schedule.h"
#include "platform/speaker/square_wave.h"

namespace pc::speaker {

// While a sequence sounds the game may run this far ahead of what an output
// with buffers of B samples has rendered: B and kRunAheadMs (the page's
// figure too). The output's clock as the game reads it (its last render,
// going on at the sample rate) is never more than about a buffer behind
// what it has rendered, whether it takes one buffer at a time or several
// (then it waits as many times as long); the rest is room for the game
// thread to be late inside a tune: on a busy machine it presents the screen
// at a tune's first delay (a quarter of a second under load, the X server
// starved) and its waits come back late, and each change must still reach
// the stream before the output renders its sample, or the tone before it
// is held on. The first change of a sequence goes out with the next buffer,
// so this adds nothing to the time from a key to its sound; what it adds is
// sound scheduled ahead when the game ends, which an end asked from outside
// cuts (cut) and the win's end plays out.
constexpr int kRunAheadMs = 200;

class Stream {
  public:
    // An output that does not report its buffering: sequences pinned
    // kLatencyMs ahead, the game not following it.
    Stream() = default;
    // An output of buffers of `buffer` samples, whose clock the game follows.
    explicit Stream(std::int64_t buffer)
        : schedule_(0, buffer + std::int64_t{kRunAheadMs} * kSamplesPerMs) {}

    // Sets the speaker at logical time logical_ms: a divisor, 0 for silence.
    // Returns the sample it lands on.
    std::int64_t change(std::int64_t logical_ms, std::uint32_t divisor) {
        const std::int64_t at = schedule_.place(logical_ms, divisor, wave_.position());
        wave_.at(at, divisor);
        return at;
    }

    // A change at logical_ms would start a sequence, pinned where the
    // output is when it is made.
    bool starts_sequence(std::int64_t logical_ms) const {
        return schedule_.starts_sequence(logical_ms, wave_.position());
    }

    // Renders the next count samples; now_us (any steady clock, in
    // microseconds) is when the output asked for them: the output's clock.
    void render(std::int16_t* out, std::size_t count, std::int64_t now_us = 0) {
        wave_.render(out, count);
        rendered_at_us_ = now_us;
    }

    // Samples already final (every change up to them placed) that have not
    // been rendered yet.
    std::int64_t final_ahead() const {
        return std::max<std::int64_t>(schedule_.last_sample() - wave_.position(), 0);
    }
    // Renders up to count of those for an output that takes samples ahead
    // of its requests (a sound server kept full while a tune sounds, so a
    // late thread anywhere between the game and the speakers cannot make it
    // run dry). Returns how many. The output's clock is then no longer what
    // it has been given: it tells where it is with follow().
    std::size_t render_ahead(std::int16_t* out, std::size_t count) {
        count = std::min<std::size_t>(count, static_cast<std::size_t>(final_ahead()));
        wave_.render(out, count);
        return count;
    }
    // An output taking samples ahead: at now_us it holds `beyond` samples
    // more than its usual buffering (negative: fewer). The clock the game
    // follows is the position less those, so it goes on with what is heard.
    void follow(std::int64_t beyond, std::int64_t now_us) {
        beyond_ = beyond;
        rendered_at_us_ = now_us;
    }
    // Drops every change after the output's position and falls silent
    // there (see Schedule::cut).
    void cut() {
        schedule_.cut(wave_.position());
        wave_.cut();
    }

    void skip(std::int64_t count) { wave_.skip(count); }
    // Samples rendered so far: where the next change may go at the soonest.
    std::int64_t position() const { return wave_.position(); }
    // Where the output's clock is: the position, less what an output taking
    // samples ahead holds beyond its usual buffering (see follow).
    std::int64_t clock() const { return wave_.position() - beyond_; }
    // How far ahead of the output's clock the game may place its changes.
    std::int64_t run_ahead() const { return schedule_.run_ahead(); }

    // The output starts (again) at now_us, silent with nothing queued.
    void start_clock(std::int64_t now_us) { rendered_at_us_ = now_us; }

    // When (on render's clock) the game may go on to logical_ms: the time
    // the output is expected to reach the schedule's ready_from, going on
    // from its last render at the sample rate (so an output that stops does
    // not stop the game). kNever while no sequence sounds.
    std::int64_t due_us(std::int64_t logical_ms) const;

    // Samples until the output may rest (0: now), kNever while a tone sounds.
    std::int64_t samples_until_rest() const;

    // Samples until everything scheduled has been heard, and then `margin`
    // more (0: already).
    std::int64_t samples_until_heard(std::int64_t margin) const;

  private:
    Schedule schedule_;
    SquareWave wave_;
    std::int64_t rendered_at_us_ = 0;
    std::int64_t beyond_ = 0;
};

} // namespace pc::speaker
