// quillmarsh-server: serves the site and its online rooms.
//
//   quillmarsh-server [--listen ADDR:PORT] [--site DIR] [--data DIR]
//                     [--redis HOST:PORT|SOCKET [--redis-password-file FILE]]
//                     [--origin ORIGIN]... [--allow-origin ORIGIN]...
//                     [--threads N] [--room-threads N]
//                     [--finished-seconds N] [--idle-seconds N]
//                     [--away-seconds N] [--room-devices N]
//                     [--segment-bytes N] [--max-connections N]
//                     [--max-connections-per-address N] [--join-seconds N]
//                     [--creations-per-minute N] [--max-games N]
//                     [--game-idle-seconds N] [--redis-timeout-seconds N]
//
// It listens on 127.0.0.1:8000 unless told otherwise; TLS belongs to a
// reverse proxy in front of it (README). Rooms are kept on the disk in
// --data, or with --redis in Redis, shared by every server process that
// uses the same Redis (several behind one load balancer).
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/acceptor.h"
#include "server/game_process.h"
#include "server/http.h"
#include "server/hub.h"
#include "server/hubs.h"
#include "server/room_limits.h"
#include "server/stores.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct Options {
    std::string listen = "127.0.0.1:8000";
    rooms::Front front;
    rooms::ConnectionLimits connections;
    std::filesystem::path data;
    std::optional<rooms::RedisAddress> redis;
    std::string redis_password;
    rooms::Lifetimes lifetimes;
    int threads = 4;                     // network threads
    int room_threads = 4;                // hubs, each with its share of the rooms
    std::size_t segment_bytes = 8 << 20; // the journals' log begins a new segment past this
    rooms::RoomLimitOptions room_limits;
    std::chrono::milliseconds redis_timeout{10000};
};

[[noreturn]] void usage(const std::string& why) {
    std::cerr
        << "quillmarsh-server: " << why << "\n"
        << "usage: quillmarsh-server [--listen ADDR:PORT] [--site DIR] [--data DIR]\n"
        << "                         [--redis HOST:PORT|SOCKET [--redis-password-file FILE]]\n"
        << "                         [--origin ORIGIN]... [--allow-origin ORIGIN]...\n"
        << "                         [--threads N] [--room-threads N]\n"
        << "                         [--finished-seconds N] [--idle-seconds N]\n"
        << "                         [--away-seconds N] [--room-devices N]\n"
        << "                         [--segment-bytes N] [--max-connections N]\n"
        << "                         [--max-connections-per-address N] [--join-seconds N]\n"
        << "                         [--creations-per-minute N] [--max-games N]\n"
        << "                         [--game-idle-seconds N] [--redis-timeout-seconds N]\n";
    std::exit(2);
}

std::filesystem::path default_data() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        return std::filesystem::path(state) / "quillmarsh-server";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local/state/quillmarsh-server";
    usage("no --data folder, and neither XDG_STATE_HOME nor HOME is set");
}

std::int64_t whole_number(const std::string& text, const char* what) {
    try {
        std::size_t used = 0;
        const long long n = std::stoll(text, &used);
        if (used == text.size() && n > 0) return n;
    } catch (const std::exception&) {
    }
    usage(std::string("not ") + what + ": " + text);
}

// A secret is read from a file, never given on the command line (which
// every user of the machine can see).
std::string first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line) || line.empty()) usage("no password in " + path);
    return line;
}

// An origin as a browser sends it (https://quillmarsh.example[:port]).
std::string origin(const std::string& text, const std::string& flag) {
    const auto normal = rooms::normalise_origin(text);
    if (!normal) usage(flag + " takes an origin, such as https://quillmarsh.example: " + text);
    return *normal;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(a + " needs a value");
            return argv[++i];
        };
        if (a == "--listen")
            o.listen = value();
        else if (a == "--site")
            o.front.site.root = value();
        else if (a == "--data")
            o.data = value();
        else if (a == "--redis") {
            o.redis = rooms::parse_redis_address(value());
            if (!o.redis) usage("--redis takes HOST:PORT or the path of a unix socket");
        } else if (a == "--redis-password-file")
            o.redis_password = first_line(value());
        else if (a == "--origin")
            o.front.site.origins.own.push_back(origin(value(), a));
        else if (a == "--allow-origin")
            o.front.site.origins.allowed.push_back(origin(value(), a));
        else if (a == "--max-connections")
            o.connections.total =
                static_cast<std::size_t>(whole_number(value(), "a number of connections"));
        else if (a == "--max-connections-per-address")
            o.connections.per_address =
                static_cast<std::size_t>(whole_number(value(), "a number of connections"));
        else if (a == "--join-seconds")
            o.front.join_deadline = std::chrono::seconds(
                std::min<std::int64_t>(3600, whole_number(value(), "a number of seconds")));
        else if (a == "--finished-seconds")
            o.lifetimes.finished_seconds = whole_number(value(), "a number of seconds");
        else if (a == "--threads")
            o.threads = static_cast<int>(
                std::min<std::int64_t>(64, whole_number(value(), "a number of threads")));
        else if (a == "--room-threads")
            o.room_threads = static_cast<int>(
                std::min<std::int64_t>(64, whole_number(value(), "a number of threads")));
        else if (a == "--idle-seconds")
            o.lifetimes.idle_seconds = whole_number(value(), "a number of seconds");
        else if (a == "--away-seconds")
            o.lifetimes.away_seconds = whole_number(value(), "a number of seconds");
        else if (a == "--room-devices")
            o.lifetimes.room_devices = static_cast<std::size_t>(
                std::max<std::int64_t>(1, whole_number(value(), "a number of devices")));
        else if (a == "--segment-bytes")
            o.segment_bytes = static_cast<std::size_t>(whole_number(value(), "a number of bytes"));
        // What a flood of rooms may cost, and how long a stalled Redis is waited for.
        else if (a == "--creations-per-minute")
            o.room_limits.creations_per_minute =
                static_cast<std::size_t>(whole_number(value(), "a number of rooms"));
        else if (a == "--max-games")
            o.room_limits.games =
                static_cast<std::size_t>(whole_number(value(), "a number of games"));
        else if (a == "--game-idle-seconds")
            o.lifetimes.game_idle_seconds = whole_number(value(), "a number of seconds");
        else if (a == "--redis-timeout-seconds")
            o.redis_timeout = std::chrono::seconds(
                std::min<std::int64_t>(3600, whole_number(value(), "a number of seconds")));
        else
            usage("unknown option " + a);
    }
    if (!o.redis_password.empty() && !o.redis) usage("--redis-password-file needs --redis");
    if (o.data.empty() && !o.redis) o.data = default_data();
    o.lifetimes.sole_server = !o.redis; // with Redis, other servers hear other devices
    return o;
}

tcp::endpoint endpoint_of(const std::string& listen) {
    const std::size_t colon = listen.rfind(':');
    if (colon == std::string::npos) usage("--listen takes ADDR:PORT");
    std::string address = listen.substr(0, colon);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    boost::system::error_code ec;
    const auto ip = asio::ip::make_address(address, ec);
    if (ec) usage("not an IP address: " + address);
    const std::string digits = listen.substr(colon + 1);
    const std::int64_t port = digits == "0" ? 0 : whole_number(digits, "a port");
    if (port > 65535) usage("not a port: " + listen.substr(colon + 1));
    return {ip, static_cast<unsigned short>(port)};
}

// Every room holds its game's socket and its devices' sockets: the soft
// limit on open files is raised to the hard one. The figure in force.
std::size_t raise_file_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? std::size_t(1) << 20
                                           : static_cast<std::size_t>(limit.rlim_cur);
}

// Unless told otherwise, connections may take three quarters of the open
// files; the rest is kept for the rooms' games, the store and the logs.
rooms::ConnectionLimits connection_limits(rooms::ConnectionLimits asked, std::size_t open_files) {
    if (asked.total == 0) asked.total = std::max<std::size_t>(16, open_files / 4 * 3);
    return asked;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    // Before any thread: the games share nothing the server touches later.
    rooms::start_game_spawners(static_cast<std::size_t>(options.room_threads));
    std::signal(SIGPIPE, SIG_IGN);
    const std::size_t open_files = raise_file_limit();
    const tcp::endpoint endpoint = endpoint_of(options.listen);
    // Before the network threads' io_contexts: the connections they hold
    // to the end give their places back to it.
    rooms::Admission admission(connection_limits(options.connections, open_files));
    std::cerr << "quillmarsh-server: " << open_files << " open files allowed; at most "
              << admission.limits().total << " connections, " << admission.limits().per_address
              << " from one address" << std::endl;

    // The rooms (their rules, games and stores' completions) on a few hubs'
    // threads, each with its share; the devices' sockets on a few network
    // threads, each with its own share of them; signals on this one.
    asio::io_context main_io(1);
    std::vector<std::unique_ptr<asio::io_context>> nets;
    std::vector<asio::io_context*> net_contexts;
    for (int i = 0; i < options.threads; ++i) {
        nets.push_back(std::make_unique<asio::io_context>(1));
        net_contexts.push_back(nets.back().get());
    }
    tcp::acceptor acceptor(*nets[0]);
    try {
        acceptor.open(endpoint.protocol());
        acceptor.set_option(tcp::acceptor::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen(asio::socket_base::max_listen_connections);
    } catch (const boost::system::system_error& e) {
        std::cerr << "quillmarsh-server: cannot listen on " << options.listen << ": "
                  << e.code().message() << "\n";
        return 1;
    }
    const auto hubs_count = static_cast<std::size_t>(options.room_threads);
    rooms::RoomLimits room_limits(options.room_limits);
    std::unique_ptr<rooms::Stores> stores;
    std::unique_ptr<rooms::Hubs> hubs;
    try {
        stores = rooms::make_stores({.data = options.data,
                                     .segment_bytes = options.segment_bytes,
                                     .redis = options.redis,
                                     .redis_password = options.redis_password,
                                     .redis_timeout = options.redis_timeout,
                                     .idle_seconds = options.lifetimes.idle_seconds});
        hubs = std::make_unique<rooms::Hubs>(hubs_count, *stores, options.lifetimes, room_limits);
    } catch (const std::exception& e) {
        std::cerr << "quillmarsh-server: " << e.what() << "\n";
        return 1;
    }
    rooms::Acceptor accepting(acceptor, options.front, admission, *hubs, net_contexts);
    accepting.start();

    asio::signal_set stop(main_io, SIGINT, SIGTERM);
    stop.async_wait([&](boost::system::error_code, int) { main_io.stop(); });
    hubs->run();
    std::vector<std::thread> network;
    for (auto& net : nets)
        network.emplace_back([&net = *net] {
            prctl(PR_SET_NAME, "network");
            auto work = asio::make_work_guard(net);
            net.run();
        });
    const tcp::endpoint bound = acceptor.local_endpoint();
    const std::string host = bound.address().is_v6() ? "[" + bound.address().to_string() + "]"
                                                     : bound.address().to_string();
    std::cerr << "quillmarsh-server: listening on http://" << host << ':' << bound.port()
              << "/ (rooms kept in "
              << (options.redis ? "Redis at " + options.redis->describe() : options.data.string())
              << ")" << std::endl;
    main_io.run();
    for (auto& net : nets)
        net->stop();
    for (auto& t : network)
        t.join();
    hubs.reset(); // the hubs' stores go before the log they share
    return 0;
}
