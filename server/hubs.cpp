#include "server/hubs.h"

#include <boost/asio/executor_work_guard.hpp>
#include <sys/prctl.h>

#include <map>
#include <optional>
#include <utility>

#include "server/disk_store.h"

namespace rooms {
namespace {

// One hub's share of the disk's log: its rooms from the start, its appends
// into the one log, their completions on its own io_context.
class DiskShare : public Store {
  public:
    DiskShare(DiskStore& disk, boost::asio::io_context& io, std::vector<StoredRoom> rooms)
        : disk_(disk), io_(io), rooms_(std::move(rooms)) {}

    bool shared() const override { return false; }
    std::vector<StoredRoom> load() override { return std::move(rooms_); }
    void append(const std::string& code, std::size_t at, Lines lines, std::int64_t keep_seconds,
                std::function<void(Stored)> done) override {
        disk_.append_to(io_, code, at, std::move(lines), keep_seconds, std::move(done));
    }
    void read(const std::string& code, std::size_t from,
              std::function<void(std::optional<Lines>)> done) override {
        disk_.read(code, from, std::move(done));
    }
    void open(const std::string& code,
              std::function<void(std::optional<StoredRoom>)> done) override {
        disk_.open(code, std::move(done));
    }
    void follow(const std::string&) override {}
    void forget(const std::string&) override {}
    void remove(const std::string& code) override { disk_.remove(code); }

  private:
    DiskStore& disk_;
    boost::asio::io_context& io_;
    std::vector<StoredRoom> rooms_;
};

} // namespace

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

Hubs::Hubs(std::size_t count, const MakeStore& make_store, Lifetimes lifetimes) {
    for (std::size_t i = 0; i < count; ++i) {
        auto s = std::make_unique<Shard>();
        s->store = make_store(s->io);
        s->hub = std::make_unique<Hub>(s->io, *s->store, lifetimes, i, count);
        s->hub->load();
        shards_.push_back(std::move(s));
    }
}

Hubs::Hubs(std::size_t count, DiskStore& disk, Lifetimes lifetimes) {
    std::vector<std::vector<StoredRoom>> shares(count);
    for (StoredRoom& room : disk.load())
        shares[shard_of(room.code, count)].push_back(std::move(room));
    for (std::size_t i = 0; i < count; ++i) {
        auto s = std::make_unique<Shard>();
        s->store = std::make_unique<DiskShare>(disk, s->io, std::move(shares[i]));
        s->hub = std::make_unique<Hub>(s->io, *s->store, lifetimes, i, count);
        s->hub->load();
        shards_.push_back(std::move(s));
    }
}

Hubs::~Hubs() {
    stop();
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
