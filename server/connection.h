// One device's WebSocket: what it sends goes to the hub, message by message;
// what the hub sends it goes out in order. Closing says why. The socket
// lives on one of the network threads, each with an io_context of its own
// (its reads, parses and writes run there); send and close may be called
// from the hub's thread, and what the connection hears goes to the hub's
// thread.
//
// What a device may make the server hold is bounded: a message is read only
// up to just past its 1 KiB limit, every frame it sends (pings too) counts
// against its rate, and a socket that has not asked for a room within the
// join deadline is closed.
#pragma once

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "server/admission.h"

namespace rooms {

class Hub;
class Hubs;

// Close codes of our own (the 4000s are the application's).
enum class Closing : std::uint16_t {
    normal = 1000,
    malformed = 1007,
    no_join = 1008, // policy: a room is asked for within the join deadline
    too_big = 1009,
    rate = 4008,
    no_room = 4004,
    wrong_token = 4003,
    slow = 4009,
    expired = 4010,
    again = 4011,       // nothing changed, and coming back may help: the page reconnects
    damaged = 4012,     // the room's journal is damaged: shown up to its last good line
    no_new_room = 4013, // a create refused (too many from this address, or at all)
    full = 4014,        // a join past the devices a room takes
};

class Connection : public std::enable_shared_from_this<Connection> {
  public:
    using Socket = boost::beast::websocket::stream<boost::beast::tcp_stream>;
    // The connection holds `ticket` (its place among the server's
    // connections) until it ends.
    Connection(Socket socket, Hubs& hubs, Admission::Ticket ticket,
               std::chrono::seconds join_deadline);

    void start(); // after the handshake: reads until the connection ends
    void send(std::string text);
    void close(Closing code, std::string reason);
    // The address it came from, as its new rooms are counted.
    const boost::asio::ip::address& peer() const { return peer_; }

    // What the hub knows this connection as, once it joined a room (the
    // hub's thread alone reads and writes these).
    std::string room;
    std::string device;

  private:
    void read();
    void message();
    void control_frame();
    void write();
    void queue(std::string text);
    void close_here(Closing code, std::string reason);
    void refuse(Closing code, std::string reason);
    void ended();
    void gone();
    bool within_rate();

    Socket ws_;
    boost::asio::ip::address peer_;
    Hubs& hubs_;
    Admission::Ticket ticket_;
    std::chrono::seconds join_deadline_;
    boost::asio::steady_timer join_timer_;
    Hub* hub_ = nullptr; // the rooms' thread its first message went to, and every later one
    boost::beast::flat_buffer in_; // one message, at most just past its limit
    std::deque<std::string> out_;
    bool writing_ = false;
    bool closing_ = false;
    bool told_hub_ = false;
    Closing close_code_ = Closing::normal;
    std::string close_reason_;
    double allowance_;
    std::chrono::steady_clock::time_point last_;
};

} // namespace rooms
