#include "server/stores.h"

#include <cstdlib>
#include <iostream>
#include <mutex>

#include "server/disk_store.h"
#include "server/redis_store.h"

namespace rooms {
namespace {

// Every hub's store a share of the folder's one log.
class DiskStores : public Stores {
  public:
    explicit DiskStores(const StoreOptions& o)
        : log_(std::make_shared<DiskLog>(o.data, o.segment_bytes, o.idle_seconds)) {}
    std::unique_ptr<Store> make(boost::asio::io_context& hub) override {
        return std::make_unique<DiskStore>(log_, hub);
    }

  private:
    std::shared_ptr<DiskLog> log_;
};

// A hub's link that loses Redis ends the process: one line, however many
// hubs lose it at once (the others wait here for the end).
void lost(const std::string& why) {
    static std::mutex once;
    once.lock();
    std::cerr << "quillmarsh-server: lost Redis: " << why << std::endl;
    std::_Exit(1);
}

// One link to Redis a hub, on its thread; Redis prepared once for them all.
class RedisStores : public Stores {
  public:
    explicit RedisStores(const StoreOptions& o) : options_(o) {
        prepare_redis(*o.redis, o.redis_password, o.redis_timeout);
    }
    std::unique_ptr<Store> make(boost::asio::io_context& hub) override {
        return std::make_unique<RedisStore>(hub, *options_.redis, options_.redis_password,
                                            options_.redis_timeout, lost);
    }

  private:
    StoreOptions options_;
};

} // namespace

std::unique_ptr<Stores> make_stores(const StoreOptions& options) {
    if (options.redis) return std::make_unique<RedisStores>(options);
    return std::make_unique<DiskStores>(options);
}

} // namespace rooms
