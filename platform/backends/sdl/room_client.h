// The room's WebSocket, on a thread of its own: Boost.Beast over Asio,
// through TLS (OpenSSL, the certificate checked against the system's store
// and the link's host) for an https link. One connection at a time; the
// game thread starts each, sends on it, and takes what came as news, woken
// by `wake` (called on the network thread) whenever there is some.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/backends/sdl/room_link.h"

namespace pc::sdl {

// How a connection ended.
struct Ending {
    enum class Why {
        closed,      // the server closed it (code and reason)
        lost,        // it broke off (reason: what happened)
        unreachable, // no server answered at the address
        certificate, // the server's certificate was refused
        declined,    // an HTTP server that did not open the socket (code: its status)
        foreign,     // a server that does not speak the rooms' protocol
    };
    Why why = Why::lost;
    int code = 0;
    std::string reason;
};

struct News {
    enum class What { opened, message, ended };
    What what = What::message;
    std::string text;   // a message's
    Ending ending;      // the end's
    int connection = 0; // the connection it is of, as connect numbered it
};

class RoomClient {
  public:
    RoomClient(RoomAddress address, std::function<void()> wake);
    ~RoomClient(); // closes the connection and ends the thread
    RoomClient(const RoomClient&) = delete;
    RoomClient& operator=(const RoomClient&) = delete;

    // Starts a connection after a pause (the one before it, if any, is
    // closed); greeting is its first message. Gives the connection's
    // number, which its news carries; its news ends with an `ended`.
    int connect(std::string greeting, std::chrono::milliseconds after);
    // Sends on the open connection; nothing while there is none.
    void send(std::string message);
    // Everything that came since the last call, in order.
    std::deque<News> take();
    // Closes the connection cleanly, waiting at most that long for the server.
    void close(std::chrono::milliseconds most);

    struct Impl; // the network thread's, in room_client.cpp

  private:
    std::unique_ptr<Impl> impl_;
};

} // namespace pc::sdl
