// The rooms of one hub (server/hubs.h spreads a process's rooms over
// several), on the hub's one thread: it finds a room (held here, or opened
// from the store), takes each room's requests one at a time and carries out
// what the room's rules (server/room.h) decide: it stores the event in
// order (server/room_journal.h), feeds the room's game its keys
// (server/game_process.h) and tells the devices (server/message.h). A room's
// next request waits until the last one's event is stored and, for a key,
// until its game has reached its next key wait.
//
// What the store cannot keep now (a full disk) changes nothing: the device
// that asked is closed with a code that tells it to come back, and the room
// goes on as it was. A room whose journal is damaged is shown to whoever
// asks for it as it was up to its last good line, and never held.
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
#include "server/room_journal.h"
#include "server/room_limits.h"
#include "server/store.h"

namespace rooms {

class Connection;
enum class Closing : std::uint16_t;

class Hub {
  public:
    // The hub is number `shard` of `shards`: it makes rooms only of codes
    // that belong to it. `limits` are shared with the process's other hubs.
    Hub(boost::asio::io_context& io, Store& store, Lifetimes lifetimes, RoomLimits& limits,
        std::size_t shard = 0, std::size_t shards = 1);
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
    // What a request for a room finds: the room (null: none), or that its
    // journal is damaged (the room then as it was up to there, if its
    // header could be read).
    using Found = std::function<void(Live* live, bool damaged)>;

    std::unique_ptr<Live> build(const std::string& code, const Store::Journal& journal);
    void find(const std::string& code, Found then);
    void create(const std::shared_ptr<Connection>& from, const std::string& name);
    void make_room(const std::shared_ptr<Connection>& from, RoomLimits::Slot slot,
                   const std::string& name);
    void join(const std::shared_ptr<Connection>& from, const Join& j);
    void rejoin(const std::shared_ptr<Connection>& from, const Rejoin& r);
    bool named(const std::shared_ptr<Connection>& from, const std::string& name);
    void show_damaged(const std::shared_ptr<Connection>& c, const Live* live,
                      const std::string& device);
    bool game_place(Live& live);
    void shut(const std::shared_ptr<Connection>& c, Closing code, const std::string& reason);
    void queue(Live& live, const std::shared_ptr<Connection>& from, Message message);
    void pump(Live& live);
    void aside(Live& live, const std::shared_ptr<Connection>& from, Aside::What what);
    void store(Live& live, const Event& event, std::function<void()> then);
    void not_kept(Live& live);
    void applied(Live& live, const Event& event);
    void tell(Live& live, const std::string& message);
    void tell_seats(Live& live);
    void watch_away(Live& live);
    void went_away(const std::string& code);
    void bind(Live& live, const std::shared_ptr<Connection>& c, const std::string& device,
              const std::string& token);
    void start_game(Live& live);
    void reached(Live& live, const GameReport& at);
    void sweep();
    void lost(const std::string& code, Loss why);
    void drop(const std::string& code, Closing closing, const std::string& why, bool remove);

    boost::asio::io_context& io_;
    Store& store_;
    Lifetimes lifetimes_;
    RoomLimits& limits_;
    std::size_t shard_, shards_;
    std::map<std::string, std::unique_ptr<Live>> rooms_;
    // Rooms being opened from the store, and who waits for each.
    std::map<std::string, std::vector<Found>> opening_;
    boost::asio::steady_timer sweeper_;
    GameStarter starter_;
};

} // namespace rooms
