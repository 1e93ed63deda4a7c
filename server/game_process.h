// Each room's game runs headless in a process of its own, started from a
// small process forked before the server does anything else (so every game
// shares its pages and nothing the server later touches); each hub has a
// starter of its own and hears back asynchronously, so a hub's rooms never
// wait while games start (a thousand rooms' games may end, and start
// again, within a second). The game's
// globals and the platform's state exist once per process and the game
// blocks in its key waits: a process keeps each game apart and lets it block.
//
// The server writes a key (its one or two codes) to a game's socket; the game
// answers with the key wait it reached next, or that it ended.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

namespace rooms {

// Where a room's game is: the key wait it blocks in, or its end.
struct GameReport {
    std::int32_t kind = 0;   // quill::KeyWait
    std::int32_t player = 0; // 0 at the title and the instructions
    std::int64_t number = 0; // 0 for the title, +1 per key wait
    std::int32_t ended = 0;  // 1: the game ended, with status
    std::int32_t status = 0;
};

// Forks the processes that start games, one for each of `count` hubs. Call
// first in main, before any thread or sizeable allocation; the server's
// later memory is not shared.
void start_game_spawners(std::size_t count);

// Starts the games of one hub, with spawner number `which` (modulo the
// count started), answering on the hub's thread.
class GameStarter {
  public:
    GameStarter(boost::asio::io_context& io, std::size_t which);

    // done(fd): a connected stream socket to a new game seeded with `seed`
    // (what time() answers in it), or -1 if none could be started; called
    // on io's thread, in the order asked, never from within start.
    void start(std::int64_t seed, std::function<void(int)> done);

  private:
    void read_answers();
    void answer(int fd);

    boost::asio::io_context& io_;
    boost::asio::posix::stream_descriptor channel_; // -1 inside: no spawner
    std::deque<std::function<void(int)>> waiting_;
    bool reading_ = false;
};

// One key's codes to a game, as its socket carries them.
struct KeyBytes {
    unsigned char count;
    unsigned char codes[2];
};

} // namespace rooms
