// The PC speaker's timer: the one place its rate and the divisor rule live.
#pragma once

#include <cstdint>

namespace pc::speaker {

// A divisor d of the timer sounds kTimerHz / d Hz.
constexpr std::uint32_t kTimerHz = 1193181;

// Below this frequency the divisor would not fit the timer's 16 bits.
constexpr unsigned kLowestFrequency = 19;

// The divisor that sounds nearest below `frequency`, or 0 when the frequency
// is too low to set (the speaker then keeps what it does). Above the timer's
// own rate the divisor would be 0, which means silence: the highest pitch
// (divisor 1) is kept instead.
constexpr std::uint32_t divisor_for(unsigned frequency) {
    if (frequency < kLowestFrequency) return 0;
    const std::uint32_t d = kTimerHz / frequency;
    return d > 0 ? d : 1;
}

} // namespace pc::speaker
