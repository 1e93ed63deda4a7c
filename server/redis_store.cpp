#include "server/redis_store.h"

#include <hiredis/hiredis.h>

#include <iostream>
#include <stdexcept>

#include "server/checksum.h"

namespace rooms {
namespace {

const std::string kPrefix = "quillmarsh:room:";

// Redis's side of the store. A room's stream ends at entry 0-N when it
// holds N lines, so "where the writer's copy ends" is the stream's length.
constexpr const char* kFunctions = R"lua(#!lua name=quillmarsh
-- KEYS[1]: the room's stream. ARGV: the lines the writer has, how long to
-- keep the room (seconds), then the lines to append. 1: appended and
-- published on the room's channel; 0: the room holds other lines than the
-- writer knew, nothing appended.
local function append(keys, args)
  local room = keys[1]
  local at = tonumber(args[1])
  if redis.call('XLEN', room) ~= at then return 0 end
  for i = 3, #args do
    local index = at + i - 3
    redis.call('XADD', room, '0-' .. (index + 1), 'line', args[i])
    redis.call('PUBLISH', room, index .. ' ' .. args[i])
  end
  redis.call('EXPIRE', room, args[2])
  return 1
end

-- The room's lines from index ARGV[1] on; nil when there is no such room.
local function read(keys, args)
  if redis.call('EXISTS', keys[1]) == 0 then return false end
  local from = tonumber(args[1])
  local out = {}
  for _, entry in ipairs(redis.call('XRANGE', keys[1], '0-' .. (from + 1), '+')) do
    out[#out + 1] = entry[2][2]
  end
  return out
end

redis.register_function('quillmarsh_append', append)
redis.register_function{function_name = 'quillmarsh_read', callback = read,
                        flags = {'no-writes'}}
)lua";

using ReplyPtr = std::unique_ptr<redisReply, void (*)(void*)>;

ReplyPtr run(redisContext* c, const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const auto& a : args) {
        argv.push_back(a.data());
        lengths.push_back(a.size());
    }
    auto* r = static_cast<redisReply*>(
        redisCommandArgv(c, static_cast<int>(args.size()), argv.data(), lengths.data()));
    if (!r) throw std::runtime_error(std::string("Redis: ") + c->errstr);
    return {r, freeReplyObject};
}

} // namespace

void prepare_redis(const RedisAddress& where, const std::string& password,
                   std::chrono::milliseconds wait) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(wait).count();
    const timeval timeout{static_cast<time_t>(us / 1000000),
                          static_cast<suseconds_t>(us % 1000000)};
    std::unique_ptr<redisContext, void (*)(redisContext*)> c(
        where.path.empty() ? redisConnectWithTimeout(where.host.c_str(), where.port, timeout)
                           : redisConnectUnixWithTimeout(where.path.c_str(), timeout),
        redisFree);
    if (!c || c->err)
        throw std::runtime_error("cannot reach Redis at " + where.describe() + ": " +
                                 (c ? c->errstr : "out of memory"));
    redisSetTimeout(c.get(), timeout); // a stalled Redis stops the start, too
    if (!password.empty()) {
        const auto r = run(c.get(), {"AUTH", password});
        if (r->type == REDIS_REPLY_ERROR) throw std::runtime_error(std::string("AUTH: ") + r->str);
    }
    const auto loaded = run(c.get(), {"FUNCTION", "LOAD", "REPLACE", kFunctions});
    if (loaded->type == REDIS_REPLY_ERROR)
        throw std::runtime_error(std::string("Redis refused the rooms' functions: ") + loaded->str);
    // A warning, not a refusal: CONFIG may be disabled where Redis is managed.
    const auto fsync = run(c.get(), {"CONFIG", "GET", "appendfsync"});
    const auto aof = run(c.get(), {"CONFIG", "GET", "appendonly"});
    auto value = [](const redisReply& r) {
        return r.type == REDIS_REPLY_ARRAY && r.elements == 2 ? std::string(r.element[1]->str)
                                                              : std::string();
    };
    if (fsync->type == REDIS_REPLY_ARRAY && aof->type == REDIS_REPLY_ARRAY &&
        (value(*aof) != "yes" || value(*fsync) != "always"))
        std::cerr << "quillmarsh-server: warning: Redis runs with appendonly " << value(*aof)
                  << " and appendfsync " << value(*fsync)
                  << "; a key it acknowledged may be lost if Redis stops (keys are kept on its "
                     "disk with appendonly yes and appendfsync always)\n";
}

namespace {

// What a line's checksum covers besides the line: its room and index.
std::string place(const std::string& code, std::size_t index) {
    return code + ' ' + std::to_string(index) + ' ';
}

// The lines of a read from index `from` on, each checked, up to the first
// damaged one. A read from the header learns whether the room was kept
// before checksums (its header has none); a line without one counts only
// in such a room.
Store::Journal checked(const std::string& code, std::size_t from, const redisReply& r,
                       bool& unchecked) {
    Store::Journal out;
    for (std::size_t i = 0; i < r.elements; ++i) {
        const redisReply& e = *r.element[i];
        std::string_view line;
        const Checksum sum = e.type == REDIS_REPLY_STRING
                                 ? check_line({e.str, e.len}, line, place(code, from + i))
                                 : Checksum::wrong;
        if (from + i == 0) unchecked = sum == Checksum::missing;
        if (sum == Checksum::wrong || (sum == Checksum::missing && !unchecked)) {
            std::cerr << "quillmarsh-server: " << code << ": line " << from + i + 1
                      << " in Redis is damaged (its checksum does not match); the room is read "
                         "up to the line before it\n";
            out.damaged = true;
            break;
        }
        out.lines.emplace_back(line);
    }
    return out;
}

std::optional<std::size_t> index_of(std::string_view payload, std::string_view& line) {
    const std::size_t space = payload.find(' ');
    if (space == std::string_view::npos || space == 0) return std::nullopt;
    std::size_t n = 0;
    for (char c : payload.substr(0, space)) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    line = payload.substr(space + 1);
    return n;
}

bool is(const redisReply& r, std::string_view text) {
    return r.type == REDIS_REPLY_STRING && std::string_view(r.str, r.len) == text;
}

} // namespace

RedisStore::RedisStore(boost::asio::io_context& io, const RedisAddress& where,
                       const std::string& password, std::chrono::milliseconds timeout,
                       std::function<void(const std::string&)> lost)
    : commands_(io, where, password, timeout, lost), pushes_(io, where, password, timeout, lost) {
    pushes_.on_pushed([this](const redisReply& r) { pushed(r); });
}

RedisStore::~RedisStore() = default;

void RedisStore::append(const std::string& code, std::size_t at, Lines lines,
                        std::int64_t keep_seconds, std::function<void(Stored)> done) {
    std::vector<std::string> args = {
        "FCALL",        "quillmarsh_append", "1",
        kPrefix + code, std::to_string(at),  std::to_string(keep_seconds)};
    for (std::size_t i = 0; i < lines.size(); ++i)
        args.push_back(with_checksum(lines[i], place(code, at + i)));
    commands_.command(args, [code, done = std::move(done)](const redisReply& r) {
        if (r.type == REDIS_REPLY_INTEGER)
            return done(r.integer == 1 ? Stored::kept : Stored::behind);
        std::cerr << "quillmarsh-server: " << code
                  << ": Redis: " << (r.type == REDIS_REPLY_ERROR ? r.str : "an unexpected reply")
                  << "\n";
        done(Stored::failed);
    });
}

void RedisStore::read(const std::string& code, std::size_t from,
                      std::function<void(std::optional<Journal>)> done) {
    commands_.command({"FCALL_RO", "quillmarsh_read", "1", kPrefix + code, std::to_string(from)},
                      [this, code, from, done = std::move(done)](const redisReply& r) {
                          if (r.type == REDIS_REPLY_ERROR)
                              std::cerr << "quillmarsh-server: " << code << ": Redis: " << r.str
                                        << "\n";
                          if (r.type != REDIS_REPLY_ARRAY) return done(std::nullopt);
                          bool old = unchecked(code);
                          Journal journal = checked(code, from, r, old);
                          if (const auto at = channels_.find(code); at != channels_.end())
                              at->second.unchecked = old;
                          done(std::move(journal));
                      });
}

bool RedisStore::unchecked(const std::string& code) const {
    const auto at = channels_.find(code);
    return at != channels_.end() && at->second.unchecked;
}

void RedisStore::subscribe(const std::string& code, Channel& channel) {
    channel.wanted = true;
    if (channel.state == Channel::none) {
        channel.state = Channel::subscribing;
        pushes_.subscription({"SUBSCRIBE", kPrefix + code});
    }
    // unsubscribing: subscribes again once Redis confirms (pushed)
}

void RedisStore::follow(const std::string& code) {
    subscribe(code, channels_[code]);
}

void RedisStore::open(const std::string& code, std::function<void(std::optional<Journal>)> done) {
    Channel& channel = channels_[code];
    channel.opens.push_back(std::move(done));
    subscribe(code, channel);
    if (channel.state == Channel::subscribed) read_for_open(code);
}

void RedisStore::forget(const std::string& code) {
    const auto at = channels_.find(code);
    if (at == channels_.end()) return;
    at->second.wanted = false;
    settle(code);
}

void RedisStore::remove(const std::string& code) {
    commands_.command({"DEL", kPrefix + code}, {});
    forget(code);
}

// After a change of what the hub wants or of what Redis confirmed.
void RedisStore::settle(const std::string& code) {
    const auto at = channels_.find(code);
    if (at == channels_.end()) return;
    Channel& channel = at->second;
    if (channel.wanted || channel.reading || !channel.opens.empty()) return;
    if (channel.state == Channel::subscribed) {
        channel.state = Channel::unsubscribing;
        pushes_.subscription({"UNSUBSCRIBE", kPrefix + code});
    } else if (channel.state == Channel::none) {
        channels_.erase(at);
    }
}

void RedisStore::read_for_open(const std::string& code) {
    Channel& channel = channels_[code];
    if (channel.reading) return;
    channel.reading = true;
    read(code, 0, [this, code](std::optional<Journal> journal) {
        Channel& channel = channels_[code];
        channel.reading = false;
        auto opens = std::move(channel.opens);
        auto held = std::move(channel.held);
        channel.opens.clear();
        channel.held.clear();
        if (journal && journal->lines.empty() && !journal->damaged) journal.reset();
        for (auto& done : opens)
            done(journal);
        // What was heard while reading: the hub skips what it already has.
        for (auto& [index, line] : held)
            if (channels_[code].wanted && heard_) heard_(code, index, std::move(line));
        settle(code);
    });
}

// What the subscribing connection hears: confirmations and the rooms' lines.
void RedisStore::pushed(const redisReply& r) {
    if (r.type != REDIS_REPLY_ARRAY || r.elements != 3 || r.element[1]->type != REDIS_REPLY_STRING)
        return;
    const std::string_view channel_name(r.element[1]->str, r.element[1]->len);
    if (!channel_name.starts_with(kPrefix)) return;
    const std::string code(channel_name.substr(kPrefix.size()));
    const auto at = channels_.find(code);
    if (at == channels_.end()) return;
    Channel& channel = at->second;
    if (is(*r.element[0], "message")) {
        if (r.element[2]->type != REDIS_REPLY_STRING) return;
        std::string_view sealed, line;
        const auto index = index_of({r.element[2]->str, r.element[2]->len}, sealed);
        if (!index) return;
        // A damaged line is not taken: the room reads it from the stream at
        // the next line it hears, and finds it damaged there too, or not.
        const Checksum sum = check_line(sealed, line, place(code, *index));
        if (sum == Checksum::wrong || (sum == Checksum::missing && !channel.unchecked)) {
            std::cerr << "quillmarsh-server: " << code << ": a line heard from Redis is damaged\n";
            return;
        }
        if (channel.reading)
            channel.held.emplace_back(*index, std::string(line));
        else if (channel.wanted && heard_)
            heard_(code, *index, std::string(line));
    } else if (is(*r.element[0], "subscribe")) {
        channel.state = Channel::subscribed;
        if (!channel.opens.empty()) read_for_open(code);
        settle(code);
    } else if (is(*r.element[0], "unsubscribe")) {
        channel.state = Channel::none;
        if (channel.wanted || !channel.opens.empty()) {
            channel.state = Channel::subscribing;
            pushes_.subscription({"SUBSCRIBE", kPrefix + code});
        } else {
            settle(code);
        }
    }
}

} // namespace rooms
