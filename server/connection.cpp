#include "server/connection.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>

#include "server/hub.h"
#include "server/hubs.h"
#include "server/message.h"

namespace rooms {
namespace {

namespace websocket = boost::beast::websocket;

// Messages a device may send: a burst of 40, then 20 a second. A person
// answers at most a few key waits a second.
constexpr double kBurst = 40;
constexpr double kPerSecond = 20;
// A device that cannot keep up with its room is dropped rather than
// buffered for without end; it catches up when it reconnects.
constexpr std::size_t kMaxQueued = 256;
constexpr std::size_t kReadLimit = 64 * 1024;

} // namespace

Connection::Connection(Socket socket, Hubs& hubs)
    : ws_(std::move(socket)), hubs_(hubs), allowance_(kBurst),
      last_(std::chrono::steady_clock::now()) {
    boost::system::error_code ec;
    const auto endpoint = ws_.next_layer().socket().remote_endpoint(ec);
    if (!ec) peer_ = endpoint.address();
}

void Connection::start() {
    // Larger than a message may be, so that one too large is refused with
    // its reason rather than by the library's bare close.
    ws_.read_message_max(kReadLimit);
    // A device gone without a word (a phone out of reach) is noticed by its
    // unanswered pings.
    auto timeouts = websocket::stream_base::timeout::suggested(boost::beast::role_type::server);
    timeouts.idle_timeout = std::chrono::seconds(30);
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    read();
}

bool Connection::within_rate() {
    const auto now = std::chrono::steady_clock::now();
    allowance_ += std::chrono::duration<double>(now - last_).count() * kPerSecond;
    allowance_ = std::min(allowance_, kBurst);
    last_ = now;
    if (allowance_ < 1) return false;
    allowance_ -= 1;
    return true;
}

void Connection::read() {
    ws_.async_read(in_, [self = shared_from_this()](boost::beast::error_code ec, std::size_t) {
        if (ec) {
            self->gone();
            return;
        }
        if (self->closing_) return;
        if (!self->ws_.got_text()) {
            self->close_here(Closing::malformed, "messages are JSON text");
            self->gone();
            return;
        }
        if (!self->within_rate()) {
            self->close_here(Closing::rate, "too many messages");
            self->gone();
            return;
        }
        const auto data = self->in_.cdata();
        if (data.size() > kMaxMessageBytes) {
            self->close_here(Closing::too_big, "message larger than 1 KiB");
            self->gone();
            return;
        }
        const std::string_view text(static_cast<const char*>(data.data()), data.size());
        Parsed parsed = parse_message(text);
        self->in_.consume(self->in_.size());
        if (!parsed.ok) {
            self->close_here(Closing::malformed, "malformed message: " + parsed.error);
            self->gone();
            return;
        }
        if (!self->hub_) self->hub_ = &self->hubs_.hub_for(parsed.message);
        self->hub_->post([self, message = std::move(parsed.message)]() mutable {
            self->hub_->received(self, std::move(message));
        });
        self->read();
    });
}

// The hub's calls, from its thread: the socket is this connection's strand's.
void Connection::send(std::string text) {
    boost::asio::post(ws_.get_executor(),
                      [self = shared_from_this(), text = std::move(text)]() mutable {
                          self->queue(std::move(text));
                      });
}

void Connection::close(Closing code, std::string reason) {
    boost::asio::post(ws_.get_executor(),
                      [self = shared_from_this(), code, reason = std::move(reason)]() mutable {
                          self->close_here(code, std::move(reason));
                      });
}

// The hub hears that this connection ended.
void Connection::gone() {
    if (hub_) hub_->post([self = shared_from_this()] { self->hub_->closed(self); });
}

void Connection::queue(std::string text) {
    if (closing_) return;
    if (out_.size() >= kMaxQueued) {
        close_here(Closing::slow, "too far behind");
        gone();
        return;
    }
    out_.push_back(std::move(text));
    if (!writing_) write();
}

void Connection::close_here(Closing code, std::string reason) {
    if (closing_) return;
    closing_ = true;
    close_code_ = code;
    if (reason.size() > 120) reason.resize(120); // a close frame's reason is short
    close_reason_ = std::move(reason);
    if (!writing_) write();
}

// One frame at a time, in order; the close frame after what was queued.
void Connection::write() {
    if (!out_.empty()) {
        writing_ = true;
        ws_.text(true);
        ws_.async_write(boost::asio::buffer(out_.front()),
                        [self = shared_from_this()](boost::beast::error_code ec, std::size_t) {
                            self->writing_ = false;
                            self->out_.pop_front();
                            if (ec) {
                                self->out_.clear();
                                return;
                            }
                            self->write();
                        });
        return;
    }
    if (closing_ && ws_.is_open()) {
        writing_ = true;
        websocket::close_reason why(static_cast<websocket::close_code>(close_code_), close_reason_);
        ws_.async_close(
            why, [self = shared_from_this()](boost::beast::error_code) { self->writing_ = false; });
    }
}

} // namespace rooms
