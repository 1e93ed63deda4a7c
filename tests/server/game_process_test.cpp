// A room's game in its process, through its pipe: a game started from a
// room's record plays it through in one step, reporting once, where the game
// that was played key by key stands, and goes on from there the same.
#include "server/game_process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>

#include <optional>
#include <ostream>
#include <vector>

#include "game/key_waits.h"
#include "server/fd_io.h"

namespace rooms {

void PrintTo(const GameReport& r, std::ostream* os) {
    *os << "kind " << r.kind << " player " << r.player << " wait " << r.number
        << (r.ended ? " ended" : "");
}

namespace {

constexpr std::int64_t kSeed = 1734703200;

// The game's socket from the spawner (started once, before any thread).
int start_game() {
    static const bool spawners = (start_game_spawners(1), true);
    (void)spawners;
    boost::asio::io_context io;
    GameStarter starter(io, 0);
    int fd = -1;
    starter.start(kSeed, [&fd](int f) { fd = f; });
    io.run();
    return fd;
}

// The game's next report; none if it says nothing for a minute.
std::optional<GameReport> next_report(int fd) {
    pollfd p{fd, POLLIN, 0};
    GameReport r;
    if (::poll(&p, 1, 60'000) != 1 || !read_all(fd, &r, sizeof r)) return std::nullopt;
    return r;
}

std::vector<int> answer(const GameReport& at) {
    return {at.kind == static_cast<int>(quill::KeyWait::title) ? '2' : ' '};
}

TEST(GameProcess, PlaysARecordThroughInOneStep) {
    // A game of two played key by key: 30 answers, and where each led.
    const int live = start_game();
    ASSERT_GE(live, 0);
    ASSERT_TRUE(write_all(live, record_bytes({}).data(), record_bytes({}).size()));
    std::vector<Answer> record;
    std::vector<GameReport> reached;
    auto at = next_report(live);
    ASSERT_TRUE(at);
    for (int i = 0; i < 30 && !at->ended; ++i) {
        record.push_back({at->number, answer(*at)});
        const std::string key = key_bytes(record.back().codes);
        ASSERT_TRUE(write_all(live, key.data(), key.size()));
        at = next_report(live);
        ASSERT_TRUE(at);
        reached.push_back(*at);
    }
    ASSERT_EQ(record.size(), 30u);
    ASSERT_GT(reached.back().number, 10); // well into the turns

    // The same game started from its record: its first word is where the
    // record leaves it, and the next key takes both on alike.
    const int restarted = start_game();
    ASSERT_GE(restarted, 0);
    const std::string bytes = record_bytes(record);
    ASSERT_TRUE(write_all(restarted, bytes.data(), bytes.size()));
    const auto first = next_report(restarted);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, reached.back());
    const std::string key = key_bytes(answer(*first));
    ASSERT_TRUE(write_all(live, key.data(), key.size()));
    ASSERT_TRUE(write_all(restarted, key.data(), key.size()));
    const auto live_next = next_report(live), restarted_next = next_report(restarted);
    ASSERT_TRUE(live_next && restarted_next);
    EXPECT_EQ(*restarted_next, *live_next);
    EXPECT_GT(restarted_next->number, first->number);
    ::close(live);
    ::close(restarted);
}

} // namespace
} // namespace rooms
