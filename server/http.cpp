#include "server/http.h"

#include <unistd.h>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <array>
#include <memory>
#include <optional>

#include "server/connection.h"
#include "server/request_form.h"
#include "server/site_files.h"
#include "server/text.h"

namespace rooms {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

// A request's header, all of it, within this; it arrives within the time.
constexpr std::size_t kHeaderLimit = 8 * 1024;
constexpr auto kRequestTime = std::chrono::seconds(30);
// After a refusal that closes the connection, what the client still sends
// (a body we did not read) is read and dropped for a moment, so that the
// answer is not lost to a reset.
constexpr std::size_t kLingerBytes = 64 * 1024;
constexpr auto kLingerTime = std::chrono::seconds(2);

std::string_view sv(beast::string_view s) {
    return {s.data(), s.size()};
}

beast::string_view bv(std::string_view s) {
    return {s.data(), s.size()};
}

// True for the errors of a request the parser could not read as HTTP (as
// opposed to one cut short by the client, or too slow).
bool malformed(const beast::error_code& ec) {
    return ec.category() == http::make_error_code(http::error::bad_target).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
}

bool offers(std::string_view offered, std::string_view protocol) {
    bool found = false;
    each_element(offered, [&](std::string_view p) { found = found || p == protocol; });
    return found;
}

class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(tcp::socket socket, Admission::Ticket ticket, const Front& front, Hubs& hubs)
        : stream_(std::move(socket)), buffer_(2 * kHeaderLimit), front_(front), hubs_(hubs),
          ticket_(std::move(ticket)) {}

    void start() { read(); }

  private:
    using Request = http::request<http::empty_body>;

    void read() {
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        stream_.expires_after(kRequestTime);
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->headed(ec); });
    }

    // The header is in (the body, if any, is never read).
    void headed(const beast::error_code& ec) {
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
            return refuse(http::status::request_header_fields_too_large,
                          "The request's header is larger than 8 KiB\n");
        if (ec) {
            if (malformed(ec)) refuse(http::status::bad_request, "Malformed request\n");
            return; // gone, or too slow
        }
        const Request& req = parser_->get();
        switch (check_header(req)) {
        case Verdict::malformed:
            return refuse(http::status::bad_request, "Malformed request\n");
        case Verdict::unsupported:
            return refuse(http::status::not_implemented, "No transfer coding but chunked\n");
        case Verdict::ok:
            break;
        }
        auto target = parse_target(sv(req.target()), sv(req[http::field::host]));
        if (!target) return refuse(http::status::bad_request, "Malformed request target\n");
        target_ = std::move(*target);
        if (websocket::is_upgrade(req)) {
            if (has_body(req)) return refuse(http::status::bad_request, "An upgrade has no body\n");
            return upgrade();
        }
        if (req.method() != http::verb::get && req.method() != http::verb::head)
            return refuse(http::status::method_not_allowed, "GET or HEAD\n");
        if (has_body(req)) return refuse(http::status::bad_request, "A GET or HEAD has no body\n");
        answer();
    }

    std::string_view path() const {
        return std::string_view(target_.path).substr(0, target_.path.find('?'));
    }

    void answer() {
        const Request& req = parser_->get();
        if (path() == kRoomsFile) return rooms_here();
        const auto file = front_.site.root.empty() ? std::filesystem::path()
                                                   : file_for(front_.site.root, target_.path);
        std::optional<Representation> r;
        if (!file.empty()) r = representation(file, sv(req[http::field::accept_encoding]));
        if (!r) return reply(http::status::not_found, "Not found\n");
        const std::string_view type = mime_type(file);
        if (not_modified(*r, sv(req[http::field::if_none_match]),
                         sv(req[http::field::if_modified_since]))) {
            ::close(r->fd);
            // What a cache updates its copy with, and no more (RFC 9110, 15.4.5).
            auto response = std::make_shared<http::response<http::empty_body>>(
                http::status::not_modified, req.version());
            response->set(http::field::cache_control, "no-cache");
            response->set(http::field::etag, bv(r->etag));
            response->set(http::field::vary, "Accept-Encoding");
            response->keep_alive(req.keep_alive());
            return send(response);
        }
        if (req.method() == http::verb::head) {
            ::close(r->fd);
            auto response =
                std::make_shared<http::response<http::empty_body>>(http::status::ok, req.version());
            file_headers(*response, *r, type);
            response->content_length(r->size);
            response->keep_alive(req.keep_alive());
            return send(response);
        }
        beast::file file_handle;
        file_handle.native_handle(r->fd); // owned from here on
        beast::error_code ec;
        http::file_body::value_type body;
        body.reset(std::move(file_handle), ec);
        if (ec) return reply(http::status::not_found, "Not found\n");
        auto response = std::make_shared<http::response<http::file_body>>(
            std::piecewise_construct, std::make_tuple(std::move(body)),
            std::make_tuple(http::status::ok, req.version()));
        file_headers(*response, *r, type);
        response->content_length(r->size);
        response->keep_alive(req.keep_alive());
        send(response);
    }

    template <class Response>
    static void headers(Response& r, std::string_view type) {
        r.set(http::field::server, "quillmarsh-server");
        r.set(http::field::content_type, bv(type));
        r.set(http::field::cache_control, "no-cache");
        r.set("X-Content-Type-Options", "nosniff");
        r.set("Referrer-Policy", "no-referrer");
        r.set("Content-Security-Policy", "frame-ancestors 'none'");
    }

    // A site file: its names are not versioned, so every use asks the
    // server again (no-cache), which its validators answer with a 304.
    template <class Response>
    static void file_headers(Response& response, const Representation& r, std::string_view type) {
        headers(response, type);
        response.set(http::field::etag, bv(r.etag));
        response.set(http::field::last_modified, http_date(r.mtime));
        response.set(http::field::vary, "Accept-Encoding");
        if (!r.encoding.empty()) response.set(http::field::content_encoding, bv(r.encoding));
    }

    // A page asks whether this host has rooms: a static host serves the
    // site's own rooms.json, which says none.
    void rooms_here() {
        const Request& req = parser_->get();
        auto r =
            std::make_shared<http::response<http::string_body>>(http::status::ok, req.version());
        headers(*r, "application/json");
        r->set(http::field::cache_control, "no-store");
        r->body() = std::string("{\"protocol\":\"") + kProtocol + "\"}\n";
        r->prepare_payload();
        r->keep_alive(req.keep_alive());
        send(r);
    }

    void reply(http::status status, std::string text, bool keep_alive = true) {
        const Request& req = parser_->get();
        // A request that could not be read has no version of its own.
        const bool read = parser_->is_header_done();
        const unsigned version = read ? req.version() : 11;
        const bool keep = keep_alive && read && req.keep_alive();
        auto plain = [&](auto& r) {
            headers(r, "text/plain; charset=utf-8");
            if (status == http::status::method_not_allowed) r.set(http::field::allow, "GET, HEAD");
            r.keep_alive(keep);
        };
        if (read && req.method() == http::verb::head) { // the same header, no body
            auto r = std::make_shared<http::response<http::empty_body>>(status, version);
            plain(*r);
            r->content_length(text.size());
            return send(r);
        }
        auto r = std::make_shared<http::response<http::string_body>>(status, version);
        plain(*r);
        r->body() = std::move(text);
        r->prepare_payload();
        send(r);
    }

    // An answer after which the connection closes: what follows the header
    // cannot be told apart from a next request.
    void refuse(http::status status, std::string text) { reply(status, std::move(text), false); }

    template <class Response>
    void send(std::shared_ptr<Response> r) {
        stream_.expires_after(kRequestTime);
        http::async_write(stream_, *r,
                          [self = shared_from_this(), r](beast::error_code ec, std::size_t) {
                              if (ec) return;
                              if (!r->keep_alive()) return self->linger();
                              self->read();
                          });
    }

    void linger() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        if (ec) return;
        stream_.expires_after(kLingerTime);
        drain();
    }

    void drain() {
        stream_.async_read_some(boost::asio::buffer(scrap_),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    self->drained_ += n;
                                    if (!ec && self->drained_ < kLingerBytes) self->drain();
                                });
    }

    // The rooms' socket: our path, a page of the site's own origin (or an
    // allowed one), and our subprotocol.
    void upgrade() {
        const Request& req = parser_->get();
        if (path() != kRoomsPath) return reply(http::status::not_found, "Not found\n");
        if (!origin_allowed(sv(req[http::field::origin]), target_.authority, front_.site.origins))
            return reply(http::status::forbidden, "This origin may not open rooms here\n");
        const std::string_view offered = sv(req[http::field::sec_websocket_protocol]);
        const bool ours = offers(offered, kProtocol), old = offers(offered, kOldProtocol);
        if (!ours && !old)
            return reply(http::status::bad_request,
                         std::string("Use the WebSocket subprotocol ") + kProtocol + "\n");
        stream_.expires_never();
        auto ws = std::make_shared<Connection::Socket>(std::move(stream_));
        const char* chosen = ours ? kProtocol : kOldProtocol;
        ws->set_option(websocket::stream_base::decorator([chosen](websocket::response_type& r) {
            r.set(http::field::server, "quillmarsh-server");
            r.set(http::field::sec_websocket_protocol, chosen);
        }));
        ws->async_accept(req, [self = shared_from_this(), ws, ours](beast::error_code ec) {
            if (ec) return;
            if (!ours) {
                // A page older than the server shows the reason of a normal
                // close; one that never answers the close is let go of in time.
                ws->set_option(
                    websocket::stream_base::timeout::suggested(beast::role_type::server));
                ws->async_close(
                    websocket::close_reason(websocket::close_code::normal, kOldPageReason),
                    [self, ws](beast::error_code) {});
                return;
            }
            std::make_shared<Connection>(std::move(*ws), self->hubs_, std::move(self->ticket_),
                                         self->front_.join_deadline)
                ->start();
        });
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    Target target_;
    const Front& front_;
    Hubs& hubs_;
    Admission::Ticket ticket_;
    std::array<char, 4096> scrap_{};
    std::size_t drained_ = 0;
};

} // namespace

void start_session(tcp::socket socket, Admission::Ticket ticket, const Front& front, Hubs& hubs) {
    std::make_shared<HttpSession>(std::move(socket), std::move(ticket), front, hubs)->start();
}

} // namespace rooms
