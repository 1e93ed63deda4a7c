// One connection after another to the room's socket: find the host,
// connect (10 s at most), TLS where the link is https, the WebSocket's
// opening with the rooms' subprotocol, then read until it ends. Everything
// runs on the network thread's io_context; the game thread only posts to it
// and takes the news.
#include "platform/backends/sdl/room_client.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <signal.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <type_traits>

#include "platform/backends/sdl/room_state.h"

namespace pc::sdl {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

constexpr auto kConnectTimeout = 10s;
constexpr auto kTlsTimeout = 30s;
// A server that answers nothing, pings included, for this long is gone
// (the server pings its devices too).
constexpr auto kIdleTimeout = 30s;
// Larger than a long game's room message (every key it has read).
constexpr std::size_t kMessageMax = 8 << 20;

using Plain = beast::tcp_stream;
using Secure = beast::ssl_stream<beast::tcp_stream>;

// What the client keeps of a connection: the network thread's only.
class Link {
  public:
    virtual ~Link() = default;
    virtual void start() = 0;
    virtual void send(std::string message) = 0;
    virtual void stop() = 0;
};

} // namespace

struct RoomClient::Impl {
    RoomAddress address;
    std::function<void()> wake;
    net::io_context io;
    net::executor_work_guard<net::io_context::executor_type> work{io.get_executor()};
    ssl::context tls{ssl::context::tls_client};
    std::shared_ptr<Link> link; // the connection now, or none
    int connections = 0;        // numbered as connect starts them
    std::mutex lock;
    std::condition_variable came;
    std::deque<News> news;
    int open_links = 0; // sessions not yet ended, under lock
    std::thread thread;

    void tell(News n) {
        {
            const std::lock_guard hold(lock);
            if (n.what == News::What::ended) --open_links;
            news.push_back(std::move(n));
        }
        came.notify_all();
        wake();
    }
};

namespace {

std::string where(const RoomAddress& a) {
    return a.host + " port " + a.port;
}

template <class Next>
class Session final : public Link, public std::enable_shared_from_this<Session<Next>> {
  public:
    Session(RoomClient::Impl& client, int number, std::string greeting,
            std::chrono::milliseconds after)
        : client_(client), number_(number), greeting_(std::move(greeting)), after_(after),
          timer_(client.io), resolver_(client.io), ws_(make_stream(client)) {}

    void start() override {
        timer_.expires_after(after_);
        timer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            if (ec || self->stopped_) return self->finish({Ending::Why::lost, 0, "stopped"});
            self->resolve();
        });
    }

    void send(std::string message) override {
        if (!open_) return;
        out_.push_back(std::move(message));
        if (out_.size() == 1) write_next();
    }

    void stop() override {
        if (stopped_) return;
        stopped_ = true;
        if (open_) {
            ws_.async_close(websocket::close_code::normal,
                            [self = this->shared_from_this()](beast::error_code) {});
            return;
        }
        timer_.cancel();
        resolver_.cancel();
        beast::get_lowest_layer(ws_).cancel();
    }

  private:
    static constexpr bool kTls = std::is_same_v<Next, Secure>;

    static websocket::stream<Next> make_stream(RoomClient::Impl& client) {
        if constexpr (kTls)
            return websocket::stream<Next>(client.io, client.tls);
        else
            return websocket::stream<Next>(client.io);
    }

    void resolve() {
        const RoomAddress& a = client_.address;
        resolver_.async_resolve(
            a.host, a.port,
            [self = this->shared_from_this()](beast::error_code ec,
                                              tcp::resolver::results_type found) {
                if (ec)
                    return self->finish(
                        {Ending::Why::unreachable, 0,
                         "cannot find " + self->client_.address.host + ": " + ec.message()});
                self->connect(found);
            });
    }

    void connect(const tcp::resolver::results_type& found) {
        beast::get_lowest_layer(ws_).expires_after(kConnectTimeout);
        beast::get_lowest_layer(ws_).async_connect(
            found, [self = this->shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
                if (ec)
                    return self->finish({Ending::Why::unreachable, 0,
                                         "cannot connect to " + where(self->client_.address) +
                                             ": " + ec.message()});
                if constexpr (kTls)
                    self->secure();
                else
                    self->upgrade();
            });
    }

    // The certificate must chain to the system's store and name the link's
    // host (a name, or an address as the link wrote it).
    void secure() {
        if constexpr (kTls) {
            const RoomAddress& a = client_.address;
            SSL* ssl_handle = ws_.next_layer().native_handle();
            beast::error_code not_address;
            net::ip::make_address(a.host, not_address);
            if (not_address) {
                SSL_set_tlsext_host_name(ssl_handle, a.host.c_str());
                SSL_set1_host(ssl_handle, a.host.c_str());
            } else {
                X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_handle), a.host.c_str());
            }
            ws_.next_layer().set_verify_mode(ssl::verify_peer);
            beast::get_lowest_layer(ws_).expires_after(kTlsTimeout);
            ws_.next_layer().async_handshake(
                ssl::stream_base::client, [self = this->shared_from_this()](beast::error_code ec) {
                    if (ec) return self->tls_failed(ec);
                    self->upgrade();
                });
        }
    }

    void tls_failed(const beast::error_code& ec) {
        if constexpr (kTls) {
            const long verified = SSL_get_verify_result(ws_.next_layer().native_handle());
            if (verified != X509_V_OK)
                return finish({Ending::Why::certificate, 0,
                               "the certificate of " + client_.address.host +
                                   " is refused: " + X509_verify_cert_error_string(verified)});
            finish({Ending::Why::unreachable, 0,
                    "no TLS with " + where(client_.address) + ": " + ec.message()});
        }
    }

    void upgrade() {
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeouts =
            websocket::stream_base::timeout::suggested(beast::role_type::client);
        timeouts.idle_timeout = kIdleTimeout;
        timeouts.keep_alive_pings = true;
        ws_.set_option(timeouts);
        ws_.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
            request.set(http::field::sec_websocket_protocol,
                        beast::string_view(kRoomsProtocol.data(), kRoomsProtocol.size()));
            request.set(http::field::user_agent, "quillmarsh");
        }));
        ws_.read_message_max(kMessageMax);
        ws_.text(true);
        ws_.async_handshake(
            response_, client_.address.authority, client_.address.target,
            [self = this->shared_from_this()](beast::error_code ec) { self->opened(ec); });
    }

    void opened(const beast::error_code& ec) {
        if (ec == websocket::error::upgrade_declined)
            return finish({Ending::Why::declined, static_cast<int>(response_.result_int()),
                           std::string(response_.reason())});
        if (ec)
            return finish({Ending::Why::foreign, 0,
                           "no rooms' socket at " + where(client_.address) + ": " + ec.message()});
        const beast::string_view spoken = response_[http::field::sec_websocket_protocol];
        if (std::string_view(spoken.data(), spoken.size()) != kRoomsProtocol)
            return finish({Ending::Why::foreign, 0,
                           "the server at " + where(client_.address) + " does not speak " +
                               std::string(kRoomsProtocol)});
        open_ = true;
        client_.tell({News::What::opened, "", {}, number_});
        if (stopped_) { // asked to stop while it opened: it closes as an open one does
            stopped_ = false;
            stop();
        } else {
            send(greeting_);
        }
        read();
    }

    void read() {
        ws_.async_read(in_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            self->heard(ec);
        });
    }

    void heard(const beast::error_code& ec) {
        if (ec == websocket::error::closed) {
            const websocket::close_reason& r = ws_.reason();
            return finish(
                {Ending::Why::closed, r.code, std::string(r.reason.begin(), r.reason.end())});
        }
        if (ec) return finish({Ending::Why::lost, 0, ec.message()});
        if (!ws_.got_text()) {
            stop();
            return finish({Ending::Why::foreign, 0, "the server sent a binary message"});
        }
        client_.tell({News::What::message, beast::buffers_to_string(in_.data()), {}, number_});
        in_.consume(in_.size());
        read();
    }

    void write_next() {
        ws_.async_write(net::buffer(out_.front()),
                        [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                            self->out_.pop_front();
                            if (ec) {
                                self->out_.clear();
                                return;
                            }
                            if (!self->out_.empty()) self->write_next();
                        });
    }

    // Told once: the first end of any kind is the connection's. One this
    // device stopped ends as the device asked, whatever came of it.
    void finish(Ending ending) {
        if (finished_) return;
        finished_ = true;
        open_ = false;
        if (stopped_ && ending.why != Ending::Why::closed)
            ending = {Ending::Why::lost, 0, "closed by this device"};
        if (client_.link.get() == this) client_.link.reset();
        client_.tell({News::What::ended, "", std::move(ending), number_});
    }

    RoomClient::Impl& client_;
    int number_;
    std::string greeting_;
    std::chrono::milliseconds after_;
    net::steady_timer timer_;
    tcp::resolver resolver_;
    websocket::stream<Next> ws_;
    websocket::response_type response_;
    beast::flat_buffer in_;
    std::deque<std::string> out_;
    bool open_ = false;
    bool stopped_ = false;
    bool finished_ = false;
};

} // namespace

RoomClient::RoomClient(RoomAddress address, std::function<void()> wake)
    : impl_(std::make_unique<Impl>()) {
    impl_->address = std::move(address);
    impl_->wake = std::move(wake);
    impl_->tls.set_default_verify_paths(); // the system's store (SSL_CERT_FILE, SSL_CERT_DIR)
    impl_->tls.set_verify_mode(ssl::verify_peer);
    SSL_CTX_set_min_proto_version(impl_->tls.native_handle(), TLS1_2_VERSION);
    impl_->thread = std::thread([impl = impl_.get()] {
        // The signals are the game thread's to take.
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        impl->io.run();
    });
}

RoomClient::~RoomClient() {
    close(1s);
    impl_->work.reset();
    impl_->io.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

int RoomClient::connect(std::string greeting, std::chrono::milliseconds after) {
    int number = 0;
    {
        const std::lock_guard hold(impl_->lock);
        number = ++impl_->connections;
        ++impl_->open_links;
    }
    net::post(impl_->io, [impl = impl_.get(), number, greeting = std::move(greeting), after] {
        if (impl->link) impl->link->stop();
        if (impl->address.tls)
            impl->link = std::make_shared<Session<Secure>>(*impl, number, greeting, after);
        else
            impl->link = std::make_shared<Session<Plain>>(*impl, number, greeting, after);
        impl->link->start();
    });
    return number;
}

void RoomClient::send(std::string message) {
    net::post(impl_->io, [impl = impl_.get(), message = std::move(message)] {
        if (impl->link) impl->link->send(message);
    });
}

std::deque<News> RoomClient::take() {
    const std::lock_guard hold(impl_->lock);
    return std::exchange(impl_->news, {});
}

void RoomClient::close(std::chrono::milliseconds most) {
    net::post(impl_->io, [impl = impl_.get()] {
        if (impl->link) impl->link->stop();
    });
    std::unique_lock hold(impl_->lock);
    impl_->came.wait_for(hold, most, [this] { return impl_->open_links == 0; });
}

} // namespace pc::sdl
