// Rooms kept in Redis, shared by every server process that uses the same
// Redis: several processes then serve any room's devices.
//
// A room is a stream, `quillmarsh:room:CODE`, whose entry 0-N holds the
// journal's line N-1 (the header is 0-1), the same lines the disk store
// writes, each with its checksum (server/checksum.h) of the room's code,
// the line's index and the line: a line changed in Redis, or moved, is
// known when it is read, and the room is read up to the line before it. A
// room kept before the checksums (its header has none) is read as it is. A function in Redis
// (quillmarsh_append) appends lines only while the stream ends where the writer's copy of the room
// does, and publishes each line on the room's channel (the stream's name); so of two processes that
// answer the same key wait, the second is told it is behind. Each process subscribes to the rooms
// it serves. An append's reply comes once Redis has written it to its append-only file (with
// appendfsync always, after the flush to the disk); only then does a key count.
//
// The store never lists rooms (no KEYS or SCAN): a room is found only by
// its code. Redis removes a room by EXPIRE: each append keeps it for as long
// as the hub says (a day, an hour once the game is over).
#pragma once

#include <boost/asio/io_context.hpp>

#include <map>
#include <memory>
#include <string>

#include "server/redis_link.h"
#include "server/store.h"

namespace rooms {

// Before serving, once: Redis is there within `timeout`, takes the rooms'
// functions, and is told to keep what it acknowledges (a warning on stderr
// where it is not). Throws std::runtime_error when Redis cannot be reached
// or refuses them.
void prepare_redis(const RedisAddress& where, const std::string& password,
                   std::chrono::milliseconds timeout);

class RedisStore : public Store {
  public:
    // Connects (after prepare_redis). Losing Redis later, or an answer
    // that takes longer than `timeout`, calls `lost`: a process that cannot
    // keep keys cannot serve rooms.
    RedisStore(boost::asio::io_context& io, const RedisAddress& where, const std::string& password,
               std::chrono::milliseconds timeout, std::function<void(const std::string&)> lost);
    ~RedisStore() override;

    void append(const std::string& code, std::size_t at, Lines lines, std::int64_t keep_seconds,
                std::function<void(Stored)> done) override;
    void read(const std::string& code, std::size_t from,
              std::function<void(std::optional<Journal>)> done) override;
    void open(const std::string& code, std::function<void(std::optional<Journal>)> done) override;
    void follow(const std::string& code) override;
    void forget(const std::string& code) override;
    void remove(const std::string& code) override;

  private:
    // A room's channel: subscribed as long as the hub follows the room.
    // (Un)subscribing waits for Redis's confirmation before the next
    // change, and an open reads the room only once subscribed, holding
    // what is heard meanwhile, so no line falls between.
    struct Channel {
        enum { none, subscribing, subscribed, unsubscribing } state = none;
        bool wanted = false;
        bool reading = false;
        bool unchecked = false; // kept before checksums: a line without one counts
        std::vector<std::function<void(std::optional<Journal>)>> opens;
        std::vector<std::pair<std::size_t, std::string>> held;
    };
    void subscribe(const std::string& code, Channel& channel);
    void pushed(const redisReply& reply);
    void read_for_open(const std::string& code);
    bool unchecked(const std::string& code) const;
    void settle(const std::string& code);

    RedisLink commands_;
    RedisLink pushes_;
    std::map<std::string, Channel> channels_;
};

} // namespace rooms
