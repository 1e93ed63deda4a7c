#include "server/http.h"

#include <boost/asio/dispatch.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <memory>

#include "server/connection.h"
#include "server/hubs.h"

namespace rooms {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

std::string_view sv(beast::string_view s) {
    return {s.data(), s.size()};
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view mime_type(const std::filesystem::path& path) {
    const std::string ext = lower(path.extension().string());
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".wasm") return "application/wasm";
    if (ext == ".png") return "image/png";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".json") return "application/json";
    if (ext == ".webmanifest") return "application/manifest+json";
    if (ext == ".txt") return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of a request target, percent-decoded; false when it cannot be.
bool decoded_path(std::string_view target, std::string& out) {
    target = target.substr(0, target.find_first_of("?#"));
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] != '%') {
            out += target[i];
            continue;
        }
        if (i + 2 >= target.size()) return false;
        const int hi = hex_value(target[i + 1]), lo = hex_value(target[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(tcp::socket socket, const Site& site, Hubs& hub)
        : stream_(std::move(socket)), site_(site), hub_(hub) {}

    void start() { read(); }

  private:
    void read() {
        request_ = {};
        stream_.expires_after(std::chrono::seconds(30));
        http::async_read(stream_, buffer_, request_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) return;
                             self->answer();
                         });
    }

    void answer() {
        if (websocket::is_upgrade(request_)) return upgrade();
        if (request_.method() != http::verb::get && request_.method() != http::verb::head)
            return reply(http::status::method_not_allowed, "GET or HEAD\n");
        if (sv(request_.target()).substr(0, sv(request_.target()).find('?')) == kRoomsFile)
            return rooms_here();
        const auto path = site_.root.empty() ? std::filesystem::path()
                                             : file_for(site_.root, sv(request_.target()));
        beast::error_code ec;
        http::file_body::value_type body;
        if (!path.empty()) body.open(path.c_str(), beast::file_mode::scan, ec);
        if (path.empty() || ec) return reply(http::status::not_found, "Not found\n");
        const auto size = body.size();
        auto response = std::make_shared<http::response<http::file_body>>(
            std::piecewise_construct, std::make_tuple(std::move(body)),
            std::make_tuple(http::status::ok, request_.version()));
        headers(*response, mime_type(path));
        response->content_length(size);
        response->keep_alive(request_.keep_alive());
        if (request_.method() == http::verb::head) {
            http::response<http::empty_body> head{http::status::ok, request_.version()};
            headers(head, mime_type(path));
            head.content_length(size);
            head.keep_alive(request_.keep_alive());
            return send(std::make_shared<http::response<http::empty_body>>(std::move(head)));
        }
        send(response);
    }

    template <class Response>
    void headers(Response& r, std::string_view type) {
        r.set(http::field::server, "quillmarsh-server");
        r.set(http::field::content_type, beast::string_view(type.data(), type.size()));
        r.set(http::field::cache_control, "no-cache");
        r.set("X-Content-Type-Options", "nosniff");
        r.set("Referrer-Policy", "no-referrer");
        r.set("Content-Security-Policy", "frame-ancestors 'none'");
    }

    // A page asks whether this host has rooms: a static host serves the
    // site's own rooms.json, which says none.
    void rooms_here() {
        auto r = std::make_shared<http::response<http::string_body>>(http::status::ok,
                                                                     request_.version());
        headers(*r, "application/json");
        r->set(http::field::cache_control, "no-store");
        r->body() = std::string("{\"protocol\":\"") + kProtocol + "\"}\n";
        r->prepare_payload();
        r->keep_alive(request_.keep_alive());
        send(r);
    }

    void reply(http::status status, std::string text) {
        auto r = std::make_shared<http::response<http::string_body>>(status, request_.version());
        headers(*r, "text/plain; charset=utf-8");
        r->body() = std::move(text);
        r->prepare_payload();
        r->keep_alive(request_.keep_alive());
        send(r);
    }

    template <class Response>
    void send(std::shared_ptr<Response> r) {
        http::async_write(stream_, *r,
                          [self = shared_from_this(), r](beast::error_code ec, std::size_t) {
                              if (ec || !r->keep_alive()) {
                                  self->stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
                                  return;
                              }
                              self->read();
                          });
    }

    // The rooms' socket: our path, a page of the site's own origin (or an
    // allowed one), and our subprotocol.
    void upgrade() {
        const std::string_view target = sv(request_.target());
        if (target.substr(0, target.find('?')) != kRoomsPath)
            return reply(http::status::not_found, "Not found\n");
        if (!origin_allowed(sv(request_[http::field::origin]), sv(request_[http::field::host]),
                            site_.allowed_origins))
            return reply(http::status::forbidden, "This origin may not open rooms here\n");
        bool ours = false;
        const std::string offered(request_[http::field::sec_websocket_protocol]);
        for (std::size_t start = 0; start <= offered.size();) {
            std::size_t comma = offered.find(',', start);
            if (comma == std::string::npos) comma = offered.size();
            std::string_view p(offered.data() + start, comma - start);
            while (!p.empty() && p.front() == ' ')
                p.remove_prefix(1);
            while (!p.empty() && p.back() == ' ')
                p.remove_suffix(1);
            ours = ours || p == kProtocol;
            start = comma + 1;
        }
        if (!ours)
            return reply(http::status::bad_request,
                         std::string("Use the WebSocket subprotocol ") + kProtocol + "\n");
        stream_.expires_never();
        auto ws = std::make_shared<Connection::Socket>(std::move(stream_));
        ws->set_option(websocket::stream_base::decorator([](websocket::response_type& r) {
            r.set(http::field::server, "quillmarsh-server");
            r.set(http::field::sec_websocket_protocol, kProtocol);
        }));
        Hubs& hub = hub_;
        ws->async_accept(request_, [ws, &hub](beast::error_code ec) {
            if (ec) return;
            std::make_shared<Connection>(std::move(*ws), hub)->start();
        });
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    const Site& site_;
    Hubs& hub_;
};

void accept(tcp::acceptor& acceptor, const Site& site, Hubs& hub,
            const std::vector<boost::asio::io_context*>& network, std::size_t next) {
    acceptor.async_accept(
        *network[next % network.size()],
        [&acceptor, &site, &hub, &network, next](beast::error_code ec, tcp::socket socket) {
            if (!ec) {
                socket.set_option(tcp::no_delay(true), ec);
                std::make_shared<HttpSession>(std::move(socket), site, hub)->start();
            }
            accept(acceptor, site, hub, network, ec ? next : next + 1);
        });
}

} // namespace

std::filesystem::path file_for(const std::filesystem::path& root, std::string_view target) {
    std::string path;
    if (target.empty() || target[0] != '/' || !decoded_path(target, path)) return {};
    if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return {};
    std::string relative;
    std::size_t start = 1;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string segment =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (segment == ".." || segment == ".") return {};
        if (!segment.empty()) {
            if (!relative.empty()) relative += '/';
            relative += segment;
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (path.back() == '/') relative += relative.empty() ? "index.html" : "/index.html";
    std::error_code ec;
    const auto base = std::filesystem::canonical(root, ec);
    if (ec) return {};
    const auto file = std::filesystem::canonical(base / relative, ec);
    if (ec || !std::filesystem::is_regular_file(file, ec)) return {};
    const auto [b, f] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
    if (b != base.end()) return {};
    return file;
}

bool origin_allowed(std::string_view origin, std::string_view host,
                    const std::vector<std::string>& allowed) {
    if (origin.empty()) return true;
    for (const auto& a : allowed)
        if (lower(a) == lower(origin)) return true;
    const std::size_t scheme_end = origin.find("://");
    if (scheme_end == std::string_view::npos) return false;
    const std::string scheme = lower(origin.substr(0, scheme_end));
    if (scheme != "http" && scheme != "https") return false;
    return !host.empty() && lower(origin.substr(scheme_end + 3)) == lower(host);
}

void serve(tcp::acceptor& acceptor, const Site& site, Hubs& hub,
           const std::vector<boost::asio::io_context*>& network) {
    accept(acceptor, site, hub, network, 0);
}

} // namespace rooms
