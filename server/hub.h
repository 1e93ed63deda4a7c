// The rooms of one hub (server/hubs.h spreads a process's rooms over
// several): each room's events, its game, its connected devices, and the
// rules that turn what a device asks into an event. Everything here runs on
// the hub's one thread; a room takes one
// request at a time, the next once the last one's event is stored and, for a
// key, once its game has reached its next key wait.
//
// Where the store is shared with other server processes (Redis), each of
// them runs the game of every room it serves from the same events: an event
// is appended only where the room's journal ends at the line this process
// has seen last; when another process was first, this one catches up from
// the store and takes the request again, as if it had come after.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "server/game_process.h"
#include "server/message.h"
#include "server/room.h"
#include "server/store.h"

namespace rooms {

class Connection;
enum class Closing : std::uint16_t;

struct Lifetimes {
    std::int64_t finished_seconds = 3600; // a finished room is kept this long
    std::int64_t idle_seconds = 86400;    // a room nothing happened in
    std::int64_t game_idle_seconds = 600; // a game nobody watches is stopped (and, where
                                          // the store is shared, its room forgotten here)
};

class Hub {
  public:
    // The hub is number `shard` of `shards`: it makes rooms only of codes
    // that belong to it.
    Hub(boost::asio::io_context& io, Store& store, Lifetimes lifetimes, std::size_t shard = 0,
        std::size_t shards = 1);
    ~Hub();

    void load(); // the rooms the store starts with
    void received(const std::shared_ptr<Connection>& from, Message message);
    void closed(const std::shared_ptr<Connection>& connection);

    // Runs f on the hub's thread.
    template <class F>
    void post(F&& f) {
        boost::asio::post(io_, std::forward<F>(f));
    }

  private:
    struct Game;
    struct Live;
    struct Request {
        std::weak_ptr<Connection> from;
        Message message;
    };

    std::unique_ptr<Live> build(StoredRoom& stored) const;
    void find(const std::string& code, std::function<void(Live*)> then);
    void create(const std::shared_ptr<Connection>& from);
    void join(const std::shared_ptr<Connection>& from, const std::string& code);
    void rejoin(const std::shared_ptr<Connection>& from, const Rejoin& r);
    void shut(const std::shared_ptr<Connection>& c, Closing code, const char* reason);
    void queue(Live& live, const std::shared_ptr<Connection>& from, Message message);
    void pump(Live& live);
    void handle(Live& live, const std::shared_ptr<Connection>& from, const Message& message);
    void key(Live& live, const std::shared_ptr<Connection>& from, std::int64_t wait,
             std::vector<int> codes);
    void store(Live& live, Event event, std::function<void()> then);
    std::int64_t keep_seconds(const Live& live, const Event& event) const;
    void heard(const std::string& code, std::size_t index, std::string line);
    void catch_up(Live& live);
    bool take(Live& live, std::string_view line);
    void settle(Live& live);
    void applied(Live& live, const Event& event);
    void bind(Live& live, const std::shared_ptr<Connection>& c, const std::string& device,
              const std::string& token);

    void start_game(Live& live);
    void read_game(Live& live);
    void write_game(const std::shared_ptr<Game>& game);
    void send_key(Live& live, const std::vector<int>& codes);
    bool game_ready(const Live& live) const;

    std::string room_state(const Live& live, const std::string& device) const;
    void send_seats(Live& live);
    void sweep();
    void drop(const std::string& code, const char* why, bool remove);

    boost::asio::io_context& io_;
    Store& store_;
    Lifetimes lifetimes_;
    std::size_t shard_, shards_;
    std::map<std::string, std::unique_ptr<Live>> rooms_;
    // Rooms being read from a shared store, and who waits for each.
    std::map<std::string, std::vector<std::function<void(Live*)>>> opening_;
    boost::asio::steady_timer sweeper_;
    GameStarter starter_;
};

} // namespace rooms
