// The server's front door: every TCP connection is HTTP; a request for the
// site's files gets the file, an upgrade to the rooms' WebSocket becomes a
// Connection to the hub. Requests are held to what RFC 9112 allows and to
// what the site needs: a header of at most 8 KiB, no body, GET and HEAD.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <filesystem>

#include "server/admission.h"
#include "server/origin.h"

namespace rooms {

class Hubs;

struct Site {
    std::filesystem::path root; // the folder served; empty: none
    Origins origins;            // the pages that may open the rooms' socket
};

// What every connection of a server shares.
struct Front {
    Site site;
    std::chrono::seconds join_deadline{10}; // a socket joins a room within this, or is closed
};

constexpr const char* kProtocol = "quillmarsh.v2"; // the WebSocket subprotocol
// An older page's: let in only to be told to reload.
constexpr const char* kOldProtocol = "quillmarsh.v1";
constexpr const char* kOldPageReason =
    "This page is older than the server: reload it to play online";
constexpr const char* kRoomsPath = "/rooms";
constexpr const char* kRoomsFile = "/rooms.json"; // answered by the server, not the site

// Answers the HTTP requests of a connection just accepted, which holds
// `ticket` for as long as it is open.
void start_session(boost::asio::ip::tcp::socket socket, Admission::Ticket ticket,
                   const Front& front, Hubs& hubs);

} // namespace rooms
