#include "server/stores.h"

#include <cstdlib>
#include <iostream>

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

// One link to Redis a hub, on its thread.
class RedisStores : public Stores {
  public:
    explicit RedisStores(const StoreOptions& o) : options_(o) {}
    std::unique_ptr<Store> make(boost::asio::io_context& hub) override {
        return std::make_unique<RedisStore>(
            hub, *options_.redis, options_.redis_password, [](const std::string& why) {
                std::cerr << "quillmarsh-server: lost Redis: " << why << std::endl;
                std::_Exit(1);
            });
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
