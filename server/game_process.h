// Each room's game runs headless in a process of its own, started from a
// small process forked before the server does anything else (so every game
// shares its pages and nothing the server later touches); each hub has a
// starter of its own and hears back asynchronously, so a hub's rooms never
// wait while games start (a thousand rooms' games may end, and start
// again, within a second). The game's globals and the platform's state
// exist once per process and the game blocks in its key waits: a process
// keeps each game apart and lets it block.
//
// The pipe to a game: the server writes the room's record first (every key
// the room has kept, in one write), then each key as it is accepted; the
// game plays the record through without a word and answers with the key
// wait it reached after it, and after each later key, or that it ended.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/event.h"
#include "server/game_report.h"

namespace rooms {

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

    boost::asio::io_context& io() const { return io_; }

  private:
    void read_answers();
    void answer(int fd);

    boost::asio::io_context& io_;
    boost::asio::posix::stream_descriptor channel_; // -1 inside: no spawner
    std::deque<std::function<void(int)>> waiting_;
    bool reading_ = false;
};

// The pipe's bytes: the record first (its count of keys, then each key),
// then one key at a time.
std::string record_bytes(const std::vector<Answer>& record);
std::string key_bytes(const std::vector<int>& codes);

// A room's game, as its hub drives it, on the hub's thread.
class GameProcess {
  public:
    struct Listener {
        // No report is due: the game stands at this key wait, or ended.
        std::function<void(const GameReport&)> reached;
        // It could not start, or its process ended: no game runs.
        std::function<void()> lost;
    };

    // Starts the game in the background with the room's record; the keys
    // sent meanwhile wait for it.
    GameProcess(GameStarter& starter, std::int64_t seed, const std::vector<Answer>& record,
                Listener listener);
    ~GameProcess(); // stops the game; the listener hears nothing more

    // A key accepted after the record.
    void send(const std::vector<int>& codes);

  private:
    struct Pipe;
    std::shared_ptr<Pipe> pipe_;
};

} // namespace rooms
