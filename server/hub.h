// The rooms of one hub (server/hubs.h spreads a process's rooms over
// several), on the hub's one thread: it finds a room (held here, or opened
// from the store), takes each room's requests one at a time and carries out
// what the room's rules (server/room.h) decide: it stores the event in
// order (server/room_journal.h), feeds the room's game its keys
// (server/game_process.h) and tells the devices (server/message.h). A room's
// next request waits until the last one's event is stored and, for a key,
// until its game has reached its next key wait.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/game_process.h"
#include "server/message.h"
#include "server/room.h"
#include "server/store.h"

namespace rooms {

class Connection;
enum class Closing : std::uint16_t;

class Hub {
  public:
    // The hub is number `shard` of `shards`: it makes rooms only of codes
    // that belong to it.
    Hub(boost::asio::io_context& io, Store& store, Lifetimes lifetimes, std::size_t shard = 0,
        std::size_t shards = 1);
    ~Hub();

    void received(const std::shared_ptr<Connection>& from, Message message);
    void closed(const std::shared_ptr<Connection>& connection);

    // Runs f on the hub's thread.
    template <class F>
    void post(F&& f) {
        boost::asio::post(io_, std::forward<F>(f));
    }

  private:
    struct Live;

    std::unique_ptr<Live> build(const std::string& code, const Store::Lines& lines);
    std::unique_ptr<Live> make_live(const std::string& code, std::int64_t seed, std::size_t lines);
    void find(const std::string& code, std::function<void(Live*)> then);
    void create(const std::shared_ptr<Connection>& from);
    void join(const std::shared_ptr<Connection>& from, const std::string& code);
    void rejoin(const std::shared_ptr<Connection>& from, const Rejoin& r);
    void shut(const std::shared_ptr<Connection>& c, Closing code, const char* reason);
    void queue(Live& live, const std::shared_ptr<Connection>& from, Message message);
    void pump(Live& live);
    void store(Live& live, const Event& event, std::function<void()> then);
    void applied(Live& live, const Event& event);
    void bind(Live& live, const std::shared_ptr<Connection>& c, const std::string& device,
              const std::string& token);
    void start_game(Live& live);
    void reached(Live& live, const GameReport& at);
    void sweep();
    void drop(const std::string& code, const char* why, bool remove);

    boost::asio::io_context& io_;
    Store& store_;
    Lifetimes lifetimes_;
    std::size_t shard_, shards_;
    std::map<std::string, std::unique_ptr<Live>> rooms_;
    // Rooms being opened from the store, and who waits for each.
    std::map<std::string, std::vector<std::function<void(Live*)>>> opening_;
    boost::asio::steady_timer sweeper_;
    GameStarter starter_;
};

} // namespace rooms
