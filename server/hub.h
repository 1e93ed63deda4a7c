// The rooms this process serves: each room's events, its game, its
// connected devices, and the rules that turn what a device asks into an
// event. Everything here runs on the server's one network thread; a room
// takes one request at a time, the next once the last one's event is stored
// and, for a key, once its game has reached its next key wait.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "server/disk_store.h"
#include "server/game_process.h"
#include "server/message.h"
#include "server/room.h"

namespace rooms {

class Connection;

struct Lifetimes {
    std::int64_t finished_seconds = 3600; // a finished room is kept this long
    std::int64_t idle_seconds = 86400;    // a room nothing happened in
    std::int64_t game_idle_seconds = 600; // a game nobody watches is stopped
};

class Hub {
  public:
    Hub(boost::asio::io_context& io, DiskStore& store, Lifetimes lifetimes);
    ~Hub();

    void load(); // the rooms kept on disk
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

    void create(const std::shared_ptr<Connection>& from);
    void join(const std::shared_ptr<Connection>& from, const std::string& code);
    void rejoin(const std::shared_ptr<Connection>& from, const Rejoin& r);
    void queue(Live& live, const std::shared_ptr<Connection>& from, Message message);
    void pump(Live& live);
    void handle(Live& live, const std::shared_ptr<Connection>& from, const Message& message);
    void key(Live& live, const std::shared_ptr<Connection>& from, std::int64_t wait,
             std::vector<int> codes);
    void store(Live& live, Event event, std::function<void()> then);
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
    void drop(const std::string& code, const char* why);

    boost::asio::io_context& io_;
    DiskStore& store_;
    Lifetimes lifetimes_;
    std::map<std::string, std::unique_ptr<Live>> rooms_;
    boost::asio::steady_timer sweeper_;
};

} // namespace rooms
