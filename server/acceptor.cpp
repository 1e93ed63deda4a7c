#include "server/acceptor.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>

#include <algorithm>
#include <array>
#include <iostream>
#include <string>

namespace rooms {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr auto kFirstPause = std::chrono::milliseconds(50);
constexpr auto kLongestPause = std::chrono::milliseconds(1000);

// Errors that the next accept would give as well until a descriptor (or
// memory) is free again.
bool out_of_descriptors(const boost::system::error_code& ec) {
    return ec == asio::error::no_descriptors ||
           ec == boost::system::errc::too_many_files_open_in_system ||
           ec == asio::error::no_buffer_space || ec == asio::error::no_memory;
}

std::string unavailable(const std::string& why) {
    return "HTTP/1.1 503 Service Unavailable\r\n"
           "Server: quillmarsh-server\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n"
           "Retry-After: 10\r\n"
           "Connection: close\r\n"
           "Content-Length: " +
           std::to_string(why.size()) + "\r\n\r\n" + why;
}

// A connection past a limit is answered in one write, without waiting for
// its request, and closed: it holds nothing. What it sent already is read
// first, so that closing does not reset the answer away.
void turn_away(tcp::socket& socket, Admission::Refusal why) {
    static const std::string by_address =
        unavailable("Too many connections from your address: try again later\n");
    static const std::string in_all = unavailable("The server is full: try again later\n");
    boost::system::error_code ec;
    socket.non_blocking(true, ec);
    socket.write_some(asio::buffer(why == Admission::Refusal::address ? by_address : in_all), ec);
    socket.shutdown(tcp::socket::shutdown_send, ec);
    std::array<char, 4096> scrap;
    socket.read_some(asio::buffer(scrap), ec);
    socket.close(ec);
}

} // namespace

Acceptor::Acceptor(tcp::acceptor& acceptor, const Front& front, Admission& admission, Hubs& hubs,
                   std::vector<asio::io_context*> network)
    : acceptor_(acceptor), front_(front), admission_(admission), hubs_(hubs),
      network_(std::move(network)), pause_(acceptor.get_executor()), delay_(kFirstPause) {}

void Acceptor::start() {
    accept();
}

void Acceptor::accept() {
    acceptor_.async_accept(*network_[next_ % network_.size()],
                           [this](const boost::system::error_code& ec, tcp::socket socket) {
                               accepted(ec, std::move(socket));
                           });
}

void Acceptor::accepted(const boost::system::error_code& ec, tcp::socket socket) {
    if (out_of_descriptors(ec)) return pause();
    delay_ = kFirstPause;
    if (!ec) {
        boost::system::error_code peer_ec;
        const auto peer = socket.remote_endpoint(peer_ec);
        Admission::Refusal why = Admission::Refusal::none;
        Admission::Ticket ticket;
        if (!peer_ec) ticket = admission_.admit(peer.address(), why);
        if (ticket) {
            socket.set_option(tcp::no_delay(true), peer_ec);
            start_session(std::move(socket), std::move(ticket), front_, hubs_);
            ++next_;
        } else if (!peer_ec) {
            turn_away(socket, why);
        }
    }
    accept();
}

void Acceptor::pause() {
    if (delay_ == kFirstPause)
        std::cerr << "quillmarsh-server: no file descriptor left for a new connection ("
                  << admission_.held() << " connections open): accepting again in a moment"
                  << std::endl;
    pause_.expires_after(delay_);
    pause_.async_wait([this](const boost::system::error_code& ec) {
        if (!ec) accept();
    });
    delay_ = std::min(delay_ * 2, std::chrono::milliseconds(kLongestPause));
}

} // namespace rooms
