// Where the rooms are kept, chosen once at the start: the disk's log in a
// folder, or Redis shared with other server processes. The one factory of
// the hubs' stores.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "server/redis_link.h"
#include "server/store.h"

namespace rooms {

struct StoreOptions {
    std::filesystem::path data; // the disk's folder, where there is no Redis
    std::size_t segment_bytes = 8 << 20;
    std::optional<RedisAddress> redis;
    std::string redis_password;
    std::chrono::milliseconds redis_timeout{10000}; // an answer later than this: Redis is lost
    std::int64_t idle_seconds = 86400; // how long the disk keeps a room its old log gives no keep
};

// Throws std::runtime_error when Redis cannot be reached or refuses the
// rooms' functions. A server that loses Redis later, or that Redis does not
// answer in time, stops: it can keep no key, and its devices reconnect to
// another one.
std::unique_ptr<Stores> make_stores(const StoreOptions& options);

} // namespace rooms
