// The random-number generator and the wall clock that seeds it.
#include <cstdint>

#include "platform/backend.h"
#include "platform/pc.h"
#include "platform/services/internal.h"

namespace pc {
namespace {

std::uint32_t state = 1;

} // namespace

int rand() {
    state = state * 22695477u + 1u; // unsigned: wraps mod 2^32
    return static_cast<int>((state >> 16) & 0x7FFF);
}

void srand(unsigned seed) {
    state = seed;
}

int random(int num) {
    // The product wraps as a 32-bit int would, without the overflow being undefined.
    const auto product = static_cast<std::int32_t>(static_cast<std::int64_t>(rand()) * num);
    return product / 32768;
}

void randomize() {
    srand(static_cast<unsigned>(time(nullptr) & 0xFFFF));
}

// A record that plays answers with its own clock; the journal keeps what
// was answered, the seed of the dice.
std::int64_t time(std::int64_t* timer) {
    std::int64_t now = 0;
    if (!services::recorded_seed(now)) now = backend::wall_seconds();
    services::journal_seed(now);
    if (timer) *timer = now;
    return now;
}

void services::reset_chance() {
    state = 1;
}

} // namespace pc
