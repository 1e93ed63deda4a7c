#include "server/connection.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>

#include "server/hub.h"
#include "server/hubs.h"
#include "server/message.h"

namespace rooms {
namespace {

namespace websocket = boost::beast::websocket;

// Frames a device may send (messages, pings and pongs alike): a burst of
// 40, then 20 a second. A person answers at most a few key waits a second.
constexpr double kBurst = 40;
constexpr double kPerSecond = 20;
// A device that cannot keep up with its room is dropped rather than
// buffered for without end; it catches up when it reconnects.
constexpr std::size_t kMaxQueued = 256;
// A message is read one byte past its limit: enough to know it is too
// large, whatever length its frames announce.
constexpr std::size_t kReadLimit = kMaxMessageBytes + 1;

} // namespace

Connection::Connection(Socket socket, Hubs& hubs, Admission::Ticket ticket,
                       std::chrono::seconds join_deadline)
    : ws_(std::move(socket)), hubs_(hubs), ticket_(std::move(ticket)),
      join_deadline_(join_deadline), join_timer_(ws_.get_executor()), in_(kReadLimit),
      allowance_(kBurst), last_(std::chrono::steady_clock::now()) {
    boost::system::error_code ec;
    const auto endpoint = ws_.next_layer().socket().remote_endpoint(ec);
    if (!ec) peer_ = endpoint.address();
}

void Connection::start() {
    // No limit of the library's on what a frame announces: reads stop at
    // kReadLimit, so a message too large is refused with its reason rather
    // than by the library's bare close, and never buffered.
    ws_.read_message_max(0);
    // A device gone without a word (a phone out of reach) is noticed by its
    // unanswered pings.
    auto timeouts = websocket::stream_base::timeout::suggested(boost::beast::role_type::server);
    timeouts.idle_timeout = std::chrono::seconds(30);
    timeouts.keep_alive_pings = true;
    // A device the server closes has this long to answer the close frame.
    timeouts.handshake_timeout = std::chrono::seconds(5);
    ws_.set_option(timeouts);
    ws_.control_callback([this](websocket::frame_type kind, boost::beast::string_view) {
        if (kind != websocket::frame_type::close) control_frame();
    });
    join_timer_.expires_after(join_deadline_);
    join_timer_.async_wait([weak = weak_from_this()](boost::beast::error_code ec) {
        const auto self = weak.lock();
        if (ec || !self || self->hub_) return;
        self->refuse(Closing::no_join, "no room asked for within " +
                                           std::to_string(self->join_deadline_.count()) + " s");
    });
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

// A ping or a pong, which the library answers by itself inside a read: the
// refusal waits until that read has returned.
void Connection::control_frame() {
    if (closing_ || within_rate()) return;
    boost::asio::post(ws_.get_executor(), [self = shared_from_this()] {
        self->refuse(Closing::rate, "too many messages");
    });
}

void Connection::read() {
    ws_.async_read_some(in_, kReadLimit - in_.size(),
                        [self = shared_from_this()](boost::beast::error_code ec, std::size_t) {
                            if (ec) return self->ended();
                            if (!self->closing_) self->message();
                        });
}

// What a read brought: a part of a message, or the rest of one.
void Connection::message() {
    if (!ws_.got_text()) return refuse(Closing::malformed, "messages are JSON text");
    if (in_.size() > kMaxMessageBytes) return refuse(Closing::too_big, "message larger than 1 KiB");
    if (!ws_.is_message_done()) return read();
    if (!within_rate()) return refuse(Closing::rate, "too many messages");
    const auto data = in_.cdata();
    const std::string_view text(static_cast<const char*>(data.data()), data.size());
    Parsed parsed = parse_message(text);
    in_.consume(in_.size());
    if (!parsed.ok) return refuse(Closing::malformed, "malformed message: " + parsed.error);
    if (!hub_) {
        hub_ = &hubs_.hub_for(parsed.message);
        join_timer_.cancel(); // the hub answers it: a room, or a close
    }
    hub_->post([self = shared_from_this(), message = std::move(parsed.message)]() mutable {
        self->hub_->received(self, std::move(message));
    });
    read();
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

// The connection closes on its own account, and says why.
void Connection::refuse(Closing code, std::string reason) {
    if (closing_) return;
    close_here(code, std::move(reason));
    gone();
}

// The socket is done with (closed, failed or timed out): its descriptor and
// its place among the server's connections are given back now, not when the
// last copy of this object goes.
void Connection::ended() {
    join_timer_.cancel();
    boost::beast::error_code ec;
    boost::beast::get_lowest_layer(ws_).socket().close(ec);
    ticket_ = {};
    gone();
}

// The hub hears, once, that this connection ended.
void Connection::gone() {
    if (told_hub_) return;
    told_hub_ = true;
    if (hub_) hub_->post([self = shared_from_this()] { self->hub_->closed(self); });
}

void Connection::queue(std::string text) {
    if (closing_) return;
    if (out_.size() >= kMaxQueued) return refuse(Closing::slow, "too far behind");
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
