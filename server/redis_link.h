// One connection to Redis through hiredis's asynchronous API, driven by an
// Asio io_context: hiredis says when it wants to read or write, Asio waits
// until the socket is ready and hands the event back to hiredis, which
// writes the commands and parses the replies. Replies come on the thread
// that runs the io_context.
//
// Every command, and every (un)subscription, must be answered within the
// link's timeout: a Redis that stops answering (stopped, or stalled) with
// its connection still open counts as lost, as a connection that ends does.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct redisAsyncContext;
struct redisReply;

namespace rooms {

// Where Redis listens: a host and port, or a unix socket's path.
struct RedisAddress {
    std::string host;
    int port = 0;
    std::string path;
    std::string describe() const;
};

// "HOST:PORT", "[IPV6]:PORT" or a path with a slash in it (a unix socket).
std::optional<RedisAddress> parse_redis_address(const std::string& text);

class RedisLink {
  public:
    using Reply = std::function<void(const redisReply&)>;

    // Connects (the connection completes in the background). `lost` is
    // called once if the connection fails or ends, or an answer takes longer
    // than `timeout`. `password`, when not empty, is sent first (AUTH).
    RedisLink(boost::asio::io_context& io, const RedisAddress& where, const std::string& password,
              std::chrono::milliseconds timeout, std::function<void(const std::string&)> lost);
    ~RedisLink();
    RedisLink(const RedisLink&) = delete;
    RedisLink& operator=(const RedisLink&) = delete;

    // A command and its one reply.
    void command(const std::vector<std::string>& args, Reply done);

    // For a connection that subscribes: every reply of (UN)SUBSCRIBE and
    // every message goes to `pushed`.
    void on_pushed(Reply pushed) { pushed_ = std::move(pushed); }
    void subscription(const std::vector<std::string>& args);

  private:
    static void replied(redisAsyncContext*, void* reply, void* privdata);
    static void pushed(redisAsyncContext*, void* reply, void* privdata);
    void send(const std::vector<std::string>& args, void (*fn)(redisAsyncContext*, void*, void*),
              void* privdata);
    void want(bool write, bool wanted);
    void arm(bool write);
    void gone(const std::string& why);
    void expect();
    void answered();
    void watch();
    void timed_out();

    redisAsyncContext* ctx_ = nullptr;
    boost::asio::posix::stream_descriptor socket_;
    bool want_read_ = false, want_write_ = false;
    bool read_armed_ = false, write_armed_ = false;
    std::function<void(const std::string&)> lost_;
    Reply pushed_;
    // When each answer still owed is due, in the order they come.
    std::chrono::milliseconds timeout_;
    std::deque<std::chrono::steady_clock::time_point> due_;
    boost::asio::steady_timer timer_;
    bool watching_ = false;
};

} // namespace rooms
