// What a flood of new rooms may cost: each address's rooms a minute (its
// allowance filling again over the minute, an IPv6 address counted by its
// /64), and the games running at once, each place given back with its slot.
#include "server/room_limits.h"

#include <gtest/gtest.h>

#include <vector>

namespace rooms {
namespace {

using namespace std::chrono_literals;
using boost::asio::ip::make_address;

const RoomLimits::Clock::time_point kStart{};

// How many rooms `from` may make at once, at `when`.
int burst(RoomLimits& limits, const char* from, RoomLimits::Clock::time_point when) {
    int made = 0;
    while (made < 1000 && limits.may_create(make_address(from), when))
        ++made;
    return made;
}

TEST(RoomLimits, AnAddressMakesItsShareOfRoomsAMinute) {
    RoomLimits limits({.creations_per_minute = 6, .games = 100});
    EXPECT_EQ(burst(limits, "192.0.2.1", kStart), 6);
    EXPECT_EQ(burst(limits, "192.0.2.1", kStart + 9s), 0); // one every 10 s
    EXPECT_EQ(burst(limits, "192.0.2.1", kStart + 10s), 1);
    EXPECT_EQ(burst(limits, "192.0.2.2", kStart + 10s), 6);   // another address has its own
    EXPECT_EQ(burst(limits, "192.0.2.1", kStart + 10min), 6); // never more than a minute's
}

TEST(RoomLimits, CountsAnAddressAsItsHomeIsGivenIt) {
    const struct {
        const char* first;
        const char* second;
        bool shared;
    } cases[] = {
        {"2001:db8:1:2::1", "2001:db8:1:2:ffff::7", true}, // one /64
        {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
        {"192.0.2.1", "::ffff:192.0.2.1", true}, // IPv4 written as IPv6
        {"192.0.2.1", "192.0.2.2", false},
    };
    for (const auto& c : cases) {
        RoomLimits limits({.creations_per_minute = 3, .games = 100});
        EXPECT_EQ(burst(limits, c.first, kStart), 3);
        EXPECT_EQ(burst(limits, c.second, kStart), c.shared ? 0 : 3) << c.first << " " << c.second;
    }
}

TEST(RoomLimits, GivesEachGameAPlaceWhileThereIsOne) {
    RoomLimits limits({.creations_per_minute = 60, .games = 2});
    std::vector<RoomLimits::Slot> running;
    running.push_back(limits.game());
    running.push_back(limits.game());
    EXPECT_TRUE(running[0] && running[1]);
    EXPECT_FALSE(limits.game());
    RoomLimits::Slot moved = std::move(running[0]);
    EXPECT_FALSE(running[0]);
    EXPECT_EQ(limits.games(), 2u);
    running.clear();
    EXPECT_EQ(limits.games(), 1u); // the one moved is still held
    moved = {};
    EXPECT_EQ(limits.games(), 0u);
    EXPECT_TRUE(limits.game());
}

} // namespace
} // namespace rooms
