// The server's front door: every TCP connection is HTTP; a request for the
// site's files gets the file, an upgrade to the rooms' WebSocket becomes a
// Connection to the hub.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace rooms {

class Hubs;

struct Site {
    std::filesystem::path root;               // the folder served; empty: none
    std::vector<std::string> allowed_origins; // besides the site's own
};

constexpr const char* kProtocol = "quillmarsh.v1"; // the WebSocket subprotocol
constexpr const char* kRoomsPath = "/rooms";
constexpr const char* kRoomsFile = "/rooms.json"; // answered by the server, not the site

// Accepts connections on endpoint for ever, each onto the next of the
// network threads' io_contexts in turn (one thread each, so a connection's
// work waits for no other thread's and shares no queue).
void serve(boost::asio::ip::tcp::acceptor& acceptor, const Site& site, Hubs& hub,
           const std::vector<boost::asio::io_context*>& network);

// The file under root that target names, or empty when it names none:
// anything with "..", a backslash or a NUL, or outside root after links.
std::filesystem::path file_for(const std::filesystem::path& root, std::string_view target);

// True when a page from origin may open the rooms' socket: no Origin (not a
// browser), the site's own (its host and port are the request's Host), or
// one allowed by name.
bool origin_allowed(std::string_view origin, std::string_view host,
                    const std::vector<std::string>& allowed);

} // namespace rooms
