#include "server/game_process.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "game/game.h"
#include "platform/backends/headless/headless.h"
#include "server/fd_io.h"
#include "server/key_wait.h"

namespace rooms {
namespace {

std::vector<int> spawners; // the server's ends of the channels to the spawners

// One key's codes, as the pipe carries them.
struct KeyBytes {
    unsigned char count;
    unsigned char codes[2];
};

// The record's keys come first, after their count.
struct RecordHeader {
    std::uint32_t keys;
};

// More than any game reads (it ends long before), so a record this large is
// not a room's.
constexpr std::uint32_t kMaxRecordKeys = 1 << 20;

bool read_key(int fd, std::vector<int>& keys) {
    KeyBytes key{};
    if (!read_all(fd, &key, sizeof key) || key.count < 1 || key.count > 2) return false;
    for (int i = 0; i < key.count; ++i)
        keys.push_back(key.codes[i]);
    return true;
}

// The game itself: it plays the record's keys as its key waits come, each
// wait answered by the next key as a person's would be, and then at each key
// wait tells the server where it is and blocks until the server sends the
// key that answers it.
// A thousand games wait at once, so each gives back at every key wait it
// reports the memory it no longer uses: the fill's large buffers, free pages
// of the heap (and a large block goes back to the system as soon as it is
// freed).
[[noreturn]] void run_game(int fd, std::int64_t seed) {
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024);
    pc::headless::Script script;
    script.wall_seconds = seed;
    RecordHeader record{};
    if (!read_all(fd, &record, sizeof record) || record.keys > kMaxRecordKeys) _exit(0);
    for (std::uint32_t i = 0; i < record.keys; ++i)
        if (!read_key(fd, script.keys)) _exit(0);
    script.on_key_wait = [fd, unread = record.keys](const pc::headless::Result&) mutable {
        if (unread > 0) { // the record answers this one
            --unread;
            return;
        }
        GameReport r = current_wait();
        if (!write_all(fd, &r, sizeof r)) _exit(0);
        pc::trim_memory();
        malloc_trim(0);
    };
    script.more_keys = [fd](std::vector<int>& keys) { return read_key(fd, keys); };
    const pc::headless::Result result = pc::headless::run(
        [] {
            quill::reset_globals();
            quill::main();
        },
        script);
    if (result.exited) {
        GameReport end;
        end.ended = 1;
        end.status = result.status;
        write_all(fd, &end, sizeof end);
    }
    _exit(0);
}

// The spawner's loop: one request (a seed) in, one game's socket out.
[[noreturn]] void serve_spawns(int channel) {
    signal(SIGCHLD, SIG_IGN); // games are reaped by the kernel
    for (;;) {
        std::int64_t seed = 0;
        const ssize_t n = recv(channel, &seed, sizeof seed, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n != sizeof seed) _exit(0); // the server is gone
        int pair[2];
        int answer = -1;
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                close(channel);
                close(pair[0]);
                run_game(pair[1], seed);
            }
            close(pair[1]);
            if (pid > 0) answer = pair[0];
        }
        // The socket goes back as ancillary data; a failure as no descriptor.
        char byte = answer >= 0 ? 1 : 0;
        iovec io{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr msg{};
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        if (answer >= 0) {
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            cmsghdr* c = CMSG_FIRSTHDR(&msg);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(c), &answer, sizeof(int));
        }
        sendmsg(channel, &msg, MSG_NOSIGNAL);
        if (answer >= 0) close(answer);
    }
}

// One answer from a spawner, without waiting: 1 with fd the game's socket
// (-1 where it could not start one), 0 when none has come yet, -1 when the
// spawner is gone.
int receive_answer(int channel, int& fd) {
    char byte = 0;
    iovec io{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(channel, &msg, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    if (n != 1) return -1;
    fd = -1;
    const cmsghdr* c = CMSG_FIRSTHDR(&msg);
    if (c && c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
        std::memcpy(&fd, CMSG_DATA(c), sizeof(int));
    if (byte != 1 && fd >= 0) {
        close(fd);
        fd = -1;
    }
    return 1;
}

} // namespace

void start_game_spawners(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return;
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (int other : spawners) // the server's ends of the spawners before
                close(other);
            close(pair[0]);
            serve_spawns(pair[1]);
        }
        close(pair[1]);
        if (pid < 0) {
            close(pair[0]);
            return;
        }
        spawners.push_back(pair[0]);
    }
}

GameStarter::GameStarter(boost::asio::io_context& io, std::size_t which) : io_(io), channel_(io) {
    if (spawners.empty()) return;
    const int fd = fcntl(spawners[which % spawners.size()], F_DUPFD_CLOEXEC, 0);
    if (fd >= 0) channel_.assign(fd);
}

void GameStarter::start(std::int64_t seed, std::function<void(int)> done) {
    if (!channel_.is_open() || send(channel_.native_handle(), &seed, sizeof seed,
                                    MSG_NOSIGNAL | MSG_DONTWAIT) != sizeof seed) {
        boost::asio::post(io_, [done = std::move(done)] { done(-1); });
        return;
    }
    waiting_.push_back(std::move(done));
    read_answers();
}

// The spawner answers its requests in order, each once its game runs.
void GameStarter::read_answers() {
    if (reading_ || waiting_.empty()) return;
    reading_ = true;
    channel_.async_wait(
        boost::asio::posix::descriptor_base::wait_read, [this](boost::system::error_code ec) {
            reading_ = false;
            if (ec == boost::asio::error::operation_aborted) return;
            for (;;) {
                int fd = -1;
                const int got = ec ? -1 : receive_answer(channel_.native_handle(), fd);
                if (got == 0) break;
                if (got < 0) { // the spawner is gone: no game starts
                    while (!waiting_.empty())
                        answer(-1);
                    return;
                }
                answer(fd);
            }
            read_answers();
        });
}

void GameStarter::answer(int fd) {
    if (waiting_.empty()) {
        if (fd >= 0) close(fd);
        return;
    }
    auto done = std::move(waiting_.front());
    waiting_.pop_front();
    done(fd);
}

std::string key_bytes(const std::vector<int>& codes) {
    KeyBytes k{static_cast<unsigned char>(codes.size()), {}};
    for (std::size_t i = 0; i < codes.size() && i < 2; ++i)
        k.codes[i] = static_cast<unsigned char>(codes[i]);
    return std::string(reinterpret_cast<const char*>(&k), sizeof k);
}

std::string record_bytes(const std::vector<Answer>& record) {
    const RecordHeader header{static_cast<std::uint32_t>(record.size())};
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    for (const Answer& a : record)
        bytes += key_bytes(a.codes);
    return bytes;
}

struct GameProcess::Pipe : std::enable_shared_from_this<Pipe> {
    explicit Pipe(boost::asio::io_context& io) : socket(io) {}
    boost::asio::local::stream_protocol::socket socket; // open once the game runs
    Listener listener;                                  // empty once the process is stopped
    GameReport incoming;
    int due = 1;                 // reports the game owes: one for the record, one a key
    std::deque<std::string> out; // written in order once the game runs
    bool writing = false;

    bool stopped() const { return !listener.lost; }
    void write();
    void read();
    void lose();
};

GameProcess::GameProcess(GameStarter& starter, std::int64_t seed, const std::vector<Answer>& record,
                         Listener listener)
    : pipe_(std::make_shared<Pipe>(starter.io())) {
    pipe_->listener = std::move(listener);
    pipe_->out.push_back(record_bytes(record));
    starter.start(seed, [pipe = pipe_](int fd) {
        if (pipe->stopped()) {
            if (fd >= 0) ::close(fd);
            return;
        }
        if (fd < 0) {
            std::cerr << "quillmarsh-server: could not start a game\n";
            return pipe->lose();
        }
        pipe->socket.assign(boost::asio::local::stream_protocol(), fd);
        pipe->write();
        pipe->read();
    });
}

GameProcess::~GameProcess() {
    pipe_->listener = {};
    boost::system::error_code ignored;
    pipe_->socket.close(ignored);
}

void GameProcess::send(const std::vector<int>& codes) {
    ++pipe_->due;
    pipe_->out.push_back(key_bytes(codes));
    if (!pipe_->writing && pipe_->socket.is_open()) pipe_->write();
}

// One write at a time, in order.
void GameProcess::Pipe::write() {
    if (out.empty()) {
        writing = false;
        return;
    }
    writing = true;
    boost::asio::async_write(
        socket, boost::asio::buffer(out.front()),
        [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
            self->out.pop_front();
            if (ec) {
                self->out.clear();
                self->writing = false;
                return; // the read hears the game is gone
            }
            self->write();
        });
}

void GameProcess::Pipe::read() {
    boost::asio::async_read(socket, boost::asio::buffer(&incoming, sizeof incoming),
                            [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                                if (self->stopped()) return;
                                if (ec) return self->lose(); // it ended or could not go on
                                const GameReport report = self->incoming;
                                self->read();
                                if (--self->due > 0) return;
                                const auto reached = self->listener.reached;
                                reached(report);
                            });
}

// The listener may stop the process from within.
void GameProcess::Pipe::lose() {
    const auto lost = listener.lost;
    listener = {};
    lost();
}

} // namespace rooms
