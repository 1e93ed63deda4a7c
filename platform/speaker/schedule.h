// When each speaker change is heard: the game stamps changes with its
// logical clock in milliseconds, an audio output counts samples. The rules
// here are shared by every backend that makes sound, whether it renders the
// samples itself (desktop) or hands the times to an audio clock (browser).
//
// Every tone and rest lasts exactly its length, to the sample, however the
// output buffers, however late the game thread runs and however far the
// output's clock strays from the system's:
//
// - The first change of a sequence is pinned where the output is
//   (`start_after` past its position: 0 for an output that renders its own
//   samples, whose next buffer takes it; the page's audio clock passes its
//   own latency). The rest of the sequence keeps that pin, so each change
//   lands exactly its logical distance from the one before.
// - While a sequence sounds, the game follows the output: a delay ends when
//   the output has rendered to `run_ahead` short of where the delay's end
//   lands (ready_from), not when the system's clock says. A fast or slow
//   output clock makes the game's delays a little short or long; it never
//   moves a change. `run_ahead` covers the output taking a buffer or more at
//   once and the game thread being late inside a tune on a busy machine:
//   the desktop lets it run a buffer and 200 ms ahead, the page its lead and
//   200 ms, so a game thread stalled that long (presenting the screen, its
//   waits coming back late) still hands each change over before its sample
//   is rendered.
// - The first change of a sequence is still placed where the output is when
//   it is made, so running ahead adds nothing to the time from a key to its
//   sound; what it adds is sound scheduled ahead of the output when the game
//   ends. An end that should stop the sound now (a signal, the window
//   closed, q) cuts it there (cut); the desktop lets the win's fanfare play
//   out.
// - An output that takes samples ahead of its requests is given each
//   sample once it is final (every change up to it placed): up to the last
//   change, never after it, so nothing handed over can move. The game then
//   follows what it has played (Stream::follow), not what it was given.
// - Between sequences the drift goes into the silence: a sequence starts
//   afresh after kFreshStartMs of silence, and when the old pin would put a
//   change behind the output (the game fell further behind than
//   `run_ahead`) or implausibly far ahead of it (the output stopped).
#pragma once

#include <cstdint>

namespace pc::speaker {

constexpr int kSampleRate = 48000;
constexpr int kSamplesPerMs = kSampleRate / 1000;
// Where an output that does not report its own buffering pins a sequence:
// this long after the position at which its first change was made.
constexpr int kLatencyMs = 50;
// Silence at least this long ends a sequence: the next change is pinned
// afresh. The game's rests are at most 80 ms; its sequences follow one
// another with no logical time between them.
constexpr int kFreshStartMs = 250;
// Silence this long with nothing to follow lets the audio output rest.
constexpr int kRestAfterMs = 1000;
constexpr std::int64_t kNever = INT64_MAX;

class Schedule {
  public:
    // start_after, run_ahead: in samples (see above). The defaults suit an
    // output whose game does not follow it.
    explicit Schedule(std::int64_t start_after = std::int64_t{kLatencyMs} * kSamplesPerMs,
                      std::int64_t run_ahead = 0)
        : start_after_(start_after), run_ahead_(run_ahead) {}

    // The sample at which a change at logical_ms is heard, the output having
    // rendered up to `position`. Samples never go back: a change is never
    // placed before one already placed.
    std::int64_t place(std::int64_t logical_ms, std::uint32_t divisor, std::int64_t position);

    // The position from which the game may go on to logical_ms while a
    // sequence sounds (its change there then still reaches the output
    // run_ahead early; a position already passed when the game is behind);
    // kNever when no sequence sounds, so the game keeps its own time.
    std::int64_t ready_from(std::int64_t logical_ms, std::int64_t position) const;

    // Ends the sequence that sounds: the next change is pinned afresh, as
    // after a long silence (a backend ends one at a key wait, so that the
    // answer to a key is not placed as far ahead as the game ran).
    void end_sequence() { anchored_ = false; }

    // Drops everything placed after `position` and falls silent there: the
    // game was ended (a signal, the window closed, q) while what it ran
    // ahead of the output still waited to be heard.
    void cut(std::int64_t position);

    // The sample from which the output may rest: kRestAfterMs into a silence
    // with nothing after it; kNever while a tone sounds.
    std::int64_t rest_from() const;

    // The sample of the last change: once the stream is past it, everything
    // scheduled has been heard (a tone still sounding aside).
    std::int64_t last_sample() const { return last_sample_; }

    std::int64_t run_ahead() const { return run_ahead_; }

    // A change at logical_ms would be pinned afresh (see place).
    bool starts_sequence(std::int64_t logical_ms, std::int64_t position) const;

  private:
    // A sequence goes on at logical_ms: not after a long silence, and its
    // pin not implausibly far ahead of the output.
    bool sounding(std::int64_t logical_ms, std::int64_t position) const;
    std::int64_t mapped(std::int64_t logical_ms) const;

    std::int64_t start_after_;
    std::int64_t run_ahead_;
    bool anchored_ = false;
    std::int64_t anchor_ms_ = 0;     // a logical time ...
    std::int64_t anchor_sample_ = 0; // ... and the sample it lands on
    std::int64_t last_ms_ = 0;
    std::int64_t last_sample_ = 0;
    std::uint32_t last_divisor_ = 0;
};

} // namespace pc::speaker
