#include "server/hubs.h"

#include <boost/asio/executor_work_guard.hpp>
#include <sys/prctl.h>

namespace rooms {

std::size_t shard_of(const std::string& code, std::size_t shards) {
    // FNV-1a: the same hub for a code in every run (std::hash need not be).
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : code)
        h = (h ^ c) * 1099511628211ull;
    return static_cast<std::size_t>(h % shards);
}

struct Hubs::Shard {
    boost::asio::io_context io{1};
    std::unique_ptr<Store> store;
    std::unique_ptr<Hub> hub;
};

Hubs::Hubs(std::size_t count, Stores& stores, Lifetimes lifetimes, RoomLimits& limits) {
    for (std::size_t i = 0; i < count; ++i) {
        auto s = std::make_unique<Shard>();
        s->store = stores.make(s->io);
        s->hub = std::make_unique<Hub>(s->io, *s->store, lifetimes, limits, i, count);
        shards_.push_back(std::move(s));
    }
}

// Every hub goes before any store, and every store before any hub's
// io_context, which a store may still post its last completions to.
Hubs::~Hubs() {
    stop();
    for (auto& s : shards_)
        s->hub.reset();
    for (auto& s : shards_)
        s->store.reset();
}

void Hubs::run() {
    for (auto& s : shards_)
        threads_.emplace_back([&io = s->io] {
            prctl(PR_SET_NAME, "rooms"); // as ps, top and the bench show it
            auto work = boost::asio::make_work_guard(io);
            io.run();
        });
}

void Hubs::stop() {
    for (auto& s : shards_)
        s->io.stop();
    for (auto& t : threads_)
        t.join();
    threads_.clear();
}

Hub& Hubs::hub_for(const Message& first) {
    std::string code;
    if (const auto* j = std::get_if<Join>(&first)) code = j->room;
    if (const auto* r = std::get_if<Rejoin>(&first)) code = r->room;
    if (!code.empty()) return *shards_[shard_of(code, shards_.size())]->hub;
    return *shards_[next_++ % shards_.size()]->hub;
}

} // namespace rooms
