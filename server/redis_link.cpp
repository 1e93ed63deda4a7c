#include "server/redis_link.h"

#include <hiredis/async.h>
#include <hiredis/hiredis.h>

#include <charconv>
#include <sstream>
#include <stdexcept>

namespace rooms {

std::string RedisAddress::describe() const {
    if (!path.empty()) return path;
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ':' +
           std::to_string(port);
}

std::optional<RedisAddress> parse_redis_address(const std::string& text) {
    RedisAddress a;
    if (text.find('/') != std::string::npos) {
        a.path = text;
        return a;
    }
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    a.host = text.substr(0, colon);
    if (a.host.size() >= 2 && a.host.front() == '[' && a.host.back() == ']')
        a.host = a.host.substr(1, a.host.size() - 2);
    const std::string digits = text.substr(colon + 1);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), a.port);
    if (ec != std::errc() || end != digits.data() + digits.size() || a.port < 1 || a.port > 65535)
        return std::nullopt;
    return a;
}

RedisLink::RedisLink(boost::asio::io_context& io, const RedisAddress& where,
                     const std::string& password, std::chrono::milliseconds timeout,
                     std::function<void(const std::string&)> lost)
    : socket_(io), lost_(std::move(lost)), timeout_(timeout), timer_(io) {
    ctx_ = where.path.empty() ? redisAsyncConnect(where.host.c_str(), where.port)
                              : redisAsyncConnectUnix(where.path.c_str());
    if (!ctx_ || ctx_->err) {
        const std::string why = ctx_ ? ctx_->errstr : "out of memory";
        if (ctx_) redisAsyncFree(ctx_);
        throw std::runtime_error("cannot reach Redis at " + where.describe() + ": " + why);
    }
    ctx_->data = this;
    ctx_->ev.data = this;
    ctx_->ev.addRead = [](void* self) { static_cast<RedisLink*>(self)->want(false, true); };
    ctx_->ev.delRead = [](void* self) { static_cast<RedisLink*>(self)->want(false, false); };
    ctx_->ev.addWrite = [](void* self) { static_cast<RedisLink*>(self)->want(true, true); };
    ctx_->ev.delWrite = [](void* self) { static_cast<RedisLink*>(self)->want(true, false); };
    ctx_->ev.cleanup = [](void* self) {
        auto* link = static_cast<RedisLink*>(self);
        link->want_read_ = link->want_write_ = false;
        // hiredis closes its socket itself.
        if (link->socket_.is_open()) link->socket_.release();
    };
    redisAsyncSetConnectCallback(ctx_, [](const redisAsyncContext* c, int status) {
        if (status != REDIS_OK) static_cast<RedisLink*>(c->data)->gone(c->errstr);
    });
    redisAsyncSetDisconnectCallback(ctx_, [](const redisAsyncContext* c, int) {
        static_cast<RedisLink*>(c->data)->gone(c->err ? c->errstr : "the connection ended");
    });
    socket_.assign(ctx_->c.fd);
    if (!password.empty())
        command({"AUTH", password}, [this](const redisReply& r) {
            if (r.type == REDIS_REPLY_ERROR) gone(std::string("AUTH: ") + r.str);
        });
    // hiredis waits to read only once it has written a command: without
    // one, a connection that ends would go unnoticed while nothing is sent.
    command({"PING"}, {});
}

RedisLink::~RedisLink() {
    if (ctx_) {
        redisAsyncContext* c = ctx_;
        ctx_ = nullptr;
        c->onDisconnect = nullptr;
        redisAsyncFree(c);
    }
}

void RedisLink::gone(const std::string& why) {
    // hiredis frees the context once this returns.
    ctx_ = nullptr;
    timer_.cancel();
    if (lost_) {
        auto lost = std::move(lost_);
        lost_ = nullptr;
        lost(why);
    }
}

// An answer is owed from now.
void RedisLink::expect() {
    due_.push_back(std::chrono::steady_clock::now() + timeout_);
    if (!watching_) watch();
}

void RedisLink::answered() {
    if (!due_.empty()) due_.pop_front();
}

// Waits for the first answer owed to be due: by then it has come, or Redis
// is lost.
void RedisLink::watch() {
    watching_ = !due_.empty();
    if (!watching_) return;
    timer_.expires_at(due_.front());
    timer_.async_wait([this](boost::system::error_code ec) {
        if (ec || !ctx_) return; // the link is gone (and this may be too)
        if (!due_.empty() && due_.front() <= std::chrono::steady_clock::now()) return timed_out();
        watch();
    });
}

// Outside hiredis's calls, so the context is freed here; the replies still
// owed come as none.
void RedisLink::timed_out() {
    redisAsyncContext* c = ctx_;
    ctx_ = nullptr;
    c->onDisconnect = nullptr;
    redisAsyncFree(c);
    const auto seconds = std::chrono::duration<double>(timeout_).count();
    std::ostringstream why;
    why << "no answer within " << seconds << " s";
    gone(why.str());
}

void RedisLink::want(bool write, bool wanted) {
    (write ? want_write_ : want_read_) = wanted;
    if (wanted) arm(write);
}

// Waits for the socket once; a wait already pending serves a later want.
void RedisLink::arm(bool write) {
    bool& armed = write ? write_armed_ : read_armed_;
    if (armed || !ctx_ || !socket_.is_open()) return;
    armed = true;
    using boost::asio::posix::stream_descriptor;
    socket_.async_wait(write ? stream_descriptor::wait_write : stream_descriptor::wait_read,
                       [this, write](boost::system::error_code ec) {
                           (write ? write_armed_ : read_armed_) = false;
                           if (ec || !ctx_ || !(write ? want_write_ : want_read_)) return;
                           if (write)
                               redisAsyncHandleWrite(ctx_);
                           else
                               redisAsyncHandleRead(ctx_);
                           if (ctx_ && (write ? want_write_ : want_read_)) arm(write);
                       });
}

void RedisLink::send(const std::vector<std::string>& args,
                     void (*fn)(redisAsyncContext*, void*, void*), void* privdata) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const auto& a : args) {
        argv.push_back(a.data());
        lengths.push_back(a.size());
    }
    if (!ctx_ || redisAsyncCommandArgv(ctx_, fn, privdata, static_cast<int>(args.size()),
                                       argv.data(), lengths.data()) != REDIS_OK) {
        if (fn == replied) delete static_cast<Reply*>(privdata);
        return gone("cannot send a command to Redis");
    }
    expect();
}

void RedisLink::command(const std::vector<std::string>& args, Reply done) {
    send(args, replied, new Reply(std::move(done)));
}

void RedisLink::subscription(const std::vector<std::string>& args) {
    send(args, pushed, this);
}

// A reply of nullptr: the connection went (gone() says so, once).
void RedisLink::replied(redisAsyncContext* c, void* reply, void* privdata) {
    std::unique_ptr<Reply> done(static_cast<Reply*>(privdata));
    if (!reply) return;
    static_cast<RedisLink*>(c->data)->answered();
    if (*done) (*done)(*static_cast<redisReply*>(reply));
}

// A confirmation of a (un)subscription answers one; a room's line is no
// answer.
void RedisLink::pushed(redisAsyncContext*, void* reply, void* privdata) {
    auto* link = static_cast<RedisLink*>(privdata);
    if (!reply) return;
    const auto& r = *static_cast<redisReply*>(reply);
    if (r.type == REDIS_REPLY_ARRAY && r.elements > 0 && r.element[0]->type == REDIS_REPLY_STRING) {
        const std::string_view kind(r.element[0]->str, r.element[0]->len);
        if (kind == "subscribe" || kind == "unsubscribe") link->answered();
    }
    if (link->pushed_) link->pushed_(r);
}

} // namespace rooms
