// Scripted devices for the rooms' load: ROOMS rooms of 4 devices each, one
// key every 100 ms per room, each from the device whose seat the key wait is.
// For each key, the time from sending it to its arrival at all four devices.
// A room whose game ends starts a new one with the same devices, after a
// pause drawn for it between 0 and BETWEEN_MS (the players reading the
// farewell; 2000 by default), and each room's first game at a moment drawn
// for it in the first START_MS (10000 by default, about a game's length), as
// rooms on a server come and go at any moment. A room's seed is the second
// it was made in, so rooms made in one second play one game and end it
// together; with both 0 every room starts at once, plays the same game and
// makes its next room in the same second as all the others, for the whole run.
// The figures are of the time after the first START_MS and 2 s more (5 s at
// the least).
//
//   rooms_load_client HOST PORT[,PORT...] ROOMS SECONDS [THREADS] [room|device]
//                     [BETWEEN_MS [START_MS]]
//
// With several servers (ports), PLACEMENT says which device goes where:
// `room` (the default), all four devices of room r on port r mod the number
// of ports, as a balancer that keeps a room on one server places them;
// `device`, device i of every room on port i mod the number of ports, so a
// room's devices are spread over the servers. Prints one line of JSON, with
// the three seconds of the slowest keys and the games that ended in each.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

struct Config {
    std::string host;
    std::vector<std::string> ports;
    int rooms = 0;
    int seconds = 0;
    int threads = 4;
    bool by_room = true; // a room's devices on one server, or spread over all
    int between_ms = 2000;
    int start_ms = 10000;
};

struct Stats {
    std::mutex mutex;
    std::vector<double> latencies_ms;
    std::vector<Clock::time_point> arrived_at; // of each latency's key
    std::vector<Clock::time_point> ended_at;   // of each game
    std::atomic<long> keys{0}, refused{0}, games{0}, errors{0};
};

class Room;

class Device : public std::enable_shared_from_this<Device> {
  public:
    Device(asio::io_context& io, Room& room, int index, int generation)
        : ws_(io), room_(room), index_(index), generation_(generation) {}
    void connect(const Config& config, const tcp::resolver::results_type& where,
                 std::function<void()> ready);
    void send(std::string text);
    void close() { beast::get_lowest_layer(ws_).close(); }

  private:
    void read();
    void write();
    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer in_;
    std::deque<std::string> out_;
    bool writing_ = false;
    Room& room_;
    int index_;
    int generation_;
};

class Room {
  public:
    Room(asio::io_context& io, const Config& config, std::vector<tcp::resolver::results_type> where,
         int index, Stats& stats)
        : io_(io), config_(config), where_(std::move(where)), index_(index), stats_(stats),
          tick_(io), pause_(io), draw_(static_cast<std::uint32_t>(index)) {}

    void begin(int most_ms);
    void received(int device, int generation, const json& m);
    void stop() {
        stopped_ = true;
        tick_.cancel();
        pause_.cancel();
        for (auto& d : devices_)
            if (d) d->close();
    }

  private:
    void start();
    void joined(int device);
    void schedule();
    void send_key();

    asio::io_context& io_;
    const Config& config_;
    std::vector<tcp::resolver::results_type> where_;
    int index_; // of the room
    Stats& stats_;
    asio::steady_timer tick_;
    asio::steady_timer pause_;
    std::mt19937 draw_; // this room's pauses
    std::array<std::shared_ptr<Device>, 4> devices_;
    std::array<int, 4> seat_device_{0, 1, 2, 3}; // which device holds each seat
    std::string code_;
    int connected_ = 0;
    int generation_ = 0; // of the devices: those of an ended game are gone
    int in_room_ = 0;
    bool stopped_ = false;
    // The key wait the room is at, and the key in flight.
    std::int64_t wait_ = -1;
    std::string kind_;
    int player_ = 0;
    std::int64_t sent_wait_ = -1;
    Clock::time_point sent_at_;
    int arrived_ = 0;
    std::int64_t ticked_wait_ = -1;
};

void Device::connect(const Config&, const tcp::resolver::results_type& where,
                     std::function<void()> ready) {
    auto self = shared_from_this();
    beast::get_lowest_layer(ws_).async_connect(
        where, [self, ready](beast::error_code ec, tcp::endpoint) {
            if (ec) {
                std::cerr << "connect: " << ec.message() << "\n";
                return;
            }
            beast::get_lowest_layer(self->ws_).socket().set_option(tcp::no_delay(true));
            self->ws_.set_option(websocket::stream_base::decorator([](websocket::request_type& r) {
                r.set(beast::http::field::sec_websocket_protocol, "quillmarsh.v2");
            }));
            self->ws_.async_handshake("127.0.0.1", "/rooms", [self, ready](beast::error_code ec) {
                if (ec) {
                    std::cerr << "handshake: " << ec.message() << "\n";
                    return;
                }
                self->read();
                ready();
            });
        });
}

void Device::read() {
    auto self = shared_from_this();
    ws_.async_read(in_, [self](beast::error_code ec, std::size_t) {
        if (ec) return;
        const auto data = self->in_.cdata();
        json m = json::parse(std::string_view(static_cast<const char*>(data.data()), data.size()),
                             nullptr, false);
        self->in_.consume(self->in_.size());
        self->room_.received(self->index_, self->generation_, m);
        self->read();
    });
}

void Device::send(std::string text) {
    out_.push_back(std::move(text));
    if (!writing_) write();
}

void Device::write() {
    if (out_.empty()) {
        writing_ = false;
        return;
    }
    writing_ = true;
    auto self = shared_from_this();
    ws_.async_write(asio::buffer(out_.front()), [self](beast::error_code ec, std::size_t) {
        self->out_.pop_front();
        if (ec) return;
        self->write();
    });
}

// A game after a pause of up to most_ms.
void Room::begin(int most_ms) {
    std::uniform_int_distribution<int> ms(0, most_ms);
    pause_.expires_after(std::chrono::milliseconds(ms(draw_)));
    pause_.async_wait([this](beast::error_code ec) {
        if (!ec && !stopped_) start();
    });
}

// Four devices on fresh connections (a connection is in one room), then a
// new room.
void Room::start() {
    code_.clear();
    connected_ = in_room_ = 0;
    wait_ = sent_wait_ = ticked_wait_ = -1;
    ++generation_;
    for (int i = 0; i < 4; ++i) {
        if (devices_[i]) devices_[i]->close();
        devices_[i] = std::make_shared<Device>(io_, *this, i, generation_);
        const int node = (config_.by_room ? index_ : i) % static_cast<int>(where_.size());
        devices_[i]->connect(config_, where_[node], [this, g = generation_] {
            if (g == generation_ && ++connected_ == 4)
                devices_[0]->send(R"({"type":"create","name":"host"})");
        });
    }
}

void Room::joined(int device) {
    if (device == 0) {
        for (int i = 1; i < 4; ++i)
            devices_[i]->send(
                json{{"type", "join"}, {"room", code_}, {"name", "guest " + std::to_string(i)}}
                    .dump());
    }
    if (++in_room_ == 4) schedule();
}

void Room::schedule() {
    tick_.expires_after(std::chrono::milliseconds(100));
    tick_.async_wait([this](beast::error_code ec) {
        if (ec || stopped_) return;
        send_key();
        schedule();
    });
}

// One key at each tick, for the wait the room is at, once all four heard
// the last key.
void Room::send_key() {
    if (in_room_ < 4 || wait_ < 0 || wait_ == ticked_wait_ || (sent_wait_ >= 0 && arrived_ < 4))
        return;
    ticked_wait_ = wait_;
    const int seat = player_ == 0 ? 1 : player_;
    const int device = seat_device_[seat - 1];
    const int code = kind_ == "title" ? '4' : ' ';
    sent_wait_ = wait_;
    arrived_ = 0;
    sent_at_ = Clock::now();
    devices_[device]->send(json{{"type", "key"}, {"wait", wait_}, {"codes", {code}}}.dump());
}

void Room::received(int device, int generation, const json& m) {
    if (!m.is_object() || stopped_ || generation != generation_) return;
    const std::string type = m.value("type", "");
    if (type == "welcome") {
        if (device == 0) code_ = m.at("room").get<std::string>();
    } else if (type == "room") {
        // The seat this device got: joins are taken in the order they come.
        const auto& seats = m.at("seats");
        for (int s = 0; s < 4; ++s)
            if (seats[s].is_object() && seats[s].value("yours", false)) seat_device_[s] = device;
        joined(device);
    } else if (type == "wait" && device == 0 && m.at("wait").get<std::int64_t>() > wait_) {
        wait_ = m.at("wait").get<std::int64_t>();
        kind_ = m.at("kind").get<std::string>();
        player_ = m.at("player").get<int>();
    } else if (type == "key" && m.at("wait").get<std::int64_t>() == sent_wait_) {
        if (++arrived_ == 4) {
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - sent_at_).count();
            ++stats_.keys;
            std::lock_guard lock(stats_.mutex);
            stats_.latencies_ms.push_back(ms);
            stats_.arrived_at.push_back(Clock::now());
        }
    } else if (type == "refused") {
        if (++stats_.refused <= 5) std::cerr << "refused: " << m.dump() << "\n";
    } else if (type == "ended" && device == 0) {
        ++stats_.games;
        {
            std::lock_guard lock(stats_.mutex);
            stats_.ended_at.push_back(Clock::now());
        }
        tick_.cancel();
        begin(config_.between_ms);
    }
}

double percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    const std::size_t k =
        std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

// The three seconds of the run with the slowest keys: for each, the second
// (from the start of the figures), its p99, its keys and the games that ended
// in it, to tell a burst of games ending from the machine stalling.
json slowest_seconds(const std::vector<double>& latencies_ms,
                     const std::vector<Clock::time_point>& arrived_at,
                     const std::vector<Clock::time_point>& ended_at, Clock::time_point from) {
    const auto second = [from](Clock::time_point t) {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(t - from).count());
    };
    std::map<int, std::vector<double>> keys;
    std::map<int, int> ended;
    for (std::size_t i = 0; i < latencies_ms.size(); ++i)
        keys[second(arrived_at[i])].push_back(latencies_ms[i]);
    for (const auto t : ended_at)
        ++ended[second(t)];
    std::vector<json> rows;
    for (auto& [s, v] : keys)
        rows.push_back({{"second", s},
                        {"p99_ms", std::round(percentile(v, 0.99) * 100) / 100},
                        {"keys", v.size()},
                        {"games_ended", ended[s]}});
    std::sort(rows.begin(), rows.end(), [](const json& a, const json& b) {
        return a["p99_ms"].get<double>() > b["p99_ms"].get<double>();
    });
    rows.resize(std::min<std::size_t>(rows.size(), 3));
    int most = 0;
    for (const auto& [s, n] : ended)
        most = std::max(most, n);
    return {{"slowest", rows}, {"most_games_ended_in_a_second", most}};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: rooms_load_client HOST PORT[,PORT...] ROOMS SECONDS [THREADS] "
                     "[room|device] [BETWEEN_MS [START_MS]]\n";
        return 2;
    }
    Config config;
    config.host = argv[1];
    for (std::string ports = argv[2]; !ports.empty();) {
        const std::size_t comma = ports.find(',');
        config.ports.push_back(ports.substr(0, comma));
        ports = comma == std::string::npos ? "" : ports.substr(comma + 1);
    }
    config.rooms = std::stoi(argv[3]);
    config.seconds = std::stoi(argv[4]);
    if (argc > 5) config.threads = std::stoi(argv[5]);
    if (argc > 6) {
        const std::string placement = argv[6];
        if (placement != "room" && placement != "device") {
            std::cerr << "placement: room or device, not " << placement << "\n";
            return 2;
        }
        config.by_room = placement == "room";
    }
    if (argc > 7) config.between_ms = std::max(0, std::stoi(argv[7]));
    if (argc > 8) config.start_ms = std::max(0, std::stoi(argv[8]));

    Stats stats;
    std::vector<std::unique_ptr<asio::io_context>> ios;
    std::vector<std::unique_ptr<Room>> rooms;
    for (int t = 0; t < config.threads; ++t)
        ios.push_back(std::make_unique<asio::io_context>(1));
    std::vector<tcp::resolver::results_type> where;
    for (const auto& port : config.ports) {
        tcp::resolver resolver(*ios[0]);
        where.push_back(resolver.resolve(config.host, port));
    }
    for (int r = 0; r < config.rooms; ++r) {
        auto& io = *ios[r % config.threads];
        rooms.push_back(std::make_unique<Room>(io, config, where, r, stats));
        asio::post(io, [room = rooms.back().get(), &config] { room->begin(config.start_ms); });
    }
    // Rooms start over the first seconds; the figures are of the rest.
    const int warm = std::min(std::max(5, config.start_ms / 1000 + 2), config.seconds / 2);
    std::vector<std::thread> threads;
    for (auto& io : ios)
        threads.emplace_back([&io] {
            auto guard = asio::make_work_guard(*io);
            io->run();
        });
    std::this_thread::sleep_for(std::chrono::seconds(warm));
    {
        std::lock_guard lock(stats.mutex);
        stats.latencies_ms.clear();
        stats.arrived_at.clear();
        stats.ended_at.clear();
    }
    const Clock::time_point measured_from = Clock::now();
    const long keys_before = stats.keys;
    std::printf("{\"phase\":\"measuring\"}\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(config.seconds - warm));
    std::vector<double> samples;
    std::vector<Clock::time_point> arrived_at, ended_at;
    {
        std::lock_guard lock(stats.mutex);
        samples = stats.latencies_ms;
        arrived_at = stats.arrived_at;
        ended_at = stats.ended_at;
    }
    // Before the percentiles below reorder the samples.
    const json slowest = slowest_seconds(samples, arrived_at, ended_at, measured_from);
    const long keys = stats.keys - keys_before;
    for (std::size_t r = 0; r < rooms.size(); ++r)
        asio::post(*ios[r % ios.size()], [room = rooms[r].get()] { room->stop(); });
    for (auto& io : ios)
        io->stop();
    for (auto& t : threads)
        t.join();
    const double p50 = percentile(samples, 0.50), p99 = percentile(samples, 0.99),
                 max = percentile(samples, 1.0);
    std::printf("{\"rooms\":%d,\"seconds\":%d,\"keys\":%ld,\"keys_per_second\":%.0f,\"p50_ms\":%."
                "2f,\"p99_ms\":%.2f,"
                "\"max_ms\":%.2f,\"refused\":%ld,\"games_ended\":%ld,\"between_games_ms\":%d,"
                "\"start_over_ms\":%d,\"slowest_seconds\":%s}\n",
                config.rooms, config.seconds - warm, keys,
                static_cast<double>(keys) / (config.seconds - warm), p50, p99, max,
                stats.refused.load(), stats.games.load(), config.between_ms, config.start_ms,
                slowest.dump().c_str());
    std::fflush(stdout);
    std::_Exit(0); // the devices' sockets go with the process
}
