// Accepting connections: each onto the next of the network threads'
// io_contexts in turn (one thread each, so a connection's work waits for no
// other thread's and shares no queue), within the connection limits; one
// past a limit is told so and closed at once. Out of descriptors, the
// acceptor waits before it tries again, longer each time up to a second,
// rather than spin on an error the next attempt would give as well.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <vector>

#include "server/admission.h"
#include "server/http.h"

namespace rooms {

class Hubs;

class Acceptor {
  public:
    // Everything given must outlive the acceptor.
    Acceptor(boost::asio::ip::tcp::acceptor& acceptor, const Front& front, Admission& admission,
             Hubs& hubs, std::vector<boost::asio::io_context*> network);

    void start(); // accepts until the acceptor's io_context stops

  private:
    void accept();
    void accepted(const boost::system::error_code& ec, boost::asio::ip::tcp::socket socket);
    void pause();

    boost::asio::ip::tcp::acceptor& acceptor_;
    const Front& front_;
    Admission& admission_;
    Hubs& hubs_;
    std::vector<boost::asio::io_context*> network_;
    std::size_t next_ = 0;
    boost::asio::steady_timer pause_;
    std::chrono::milliseconds delay_;
};

} // namespace rooms
