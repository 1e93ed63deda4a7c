// The rooms spread over several hubs, each on a thread of its own with its
// own io_context: a room belongs to one hub, chosen by its code, and that
// hub alone runs its rules, its game's socket and its store's completions,
// so rooms on different hubs never wait for each other. A device's
// connection goes to the hub of the room its first message names (a new
// room is made by a hub in turn, with a code of its own) and stays there.
#pragma once

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/hub.h"
#include "server/message.h"
#include "server/store.h"

namespace rooms {

// The hub of `shards` that holds the room with that code.
std::size_t shard_of(const std::string& code, std::size_t shards);

class Hubs {
  public:
    // Each hub with a store that `stores` makes, all under one set of limits.
    Hubs(std::size_t count, Stores& stores, Lifetimes lifetimes, RoomLimits& limits);
    ~Hubs();

    void run();  // starts each hub's thread
    void stop(); // stops them and waits for them

    // The hub a connection's first message goes to (from a network thread).
    Hub& hub_for(const Message& first);

  private:
    struct Shard;
    std::vector<std::unique_ptr<Shard>> shards_;
    std::vector<std::thread> threads_;
    std::atomic<std::size_t> next_{0}; // the hub that makes the next room
};

} // namespace rooms
