// What a request must be before the server answers it (RFC 9112): its
// framing plain, so that no two readers of it (a proxy in front and this
// server) could find a different end to it; its Host given once; its target
// in origin form or absolute form. The site takes no request body at all.
#pragma once

#include <boost/beast/http/message.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace rooms {

// A request target: its path (as sent, percent-encoded, with any query) and
// the authority it is for (its Host, or the authority of an absolute target,
// which stands in for Host).
struct Target {
    std::string path;
    std::string authority;
};

enum class Verdict {
    ok,
    malformed,   // 400
    unsupported, // 501: a transfer coding this server does not know
};

// The framing and Host of a request's header. Malformed: Content-Length
// more than once or not a number, Content-Length with Transfer-Encoding, a
// Transfer-Encoding whose last coding is not chunked, an HTTP/1.1 request
// without exactly one Host. Unsupported: a coding other than chunked.
Verdict check_header(const boost::beast::http::request_header<>& header);

// True when the request carries a body (a Content-Length above 0, or a
// Transfer-Encoding), which no request here may.
bool has_body(const boost::beast::http::request_header<>& header);

// The target of a request whose header passed check_header: origin form
// ("/path?query") or absolute form ("http://host:port/path"); nothing for
// any other form, or an absolute one with user information.
std::optional<Target> parse_target(std::string_view target, std::string_view host);

} // namespace rooms
