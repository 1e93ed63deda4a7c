// A room's game started again from its record (as after a server restart, or
// once a room nobody watched is opened again): the record in one write and
// one report, against the same keys sent one at a time, each waiting for its
// report (and the game's memory trim at each wait), as a room's game took
// them before. The game is the longest four-player one (replay/keys.h), to
// its win's key wait.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>

#include <stdexcept>
#include <vector>

#include "game/key_waits.h"
#include "replay/keys.h"
#include "server/fd_io.h"
#include "server/game_process.h"

namespace {

using rooms::Answer;
using rooms::GameReport;

int start_game() {
    static const bool spawners = (rooms::start_game_spawners(1), true);
    (void)spawners;
    boost::asio::io_context io;
    rooms::GameStarter starter(io, 0);
    int fd = -1;
    starter.start(replay::kLongestGameSeed, [&fd](int f) { fd = f; });
    io.run();
    if (fd < 0) throw std::runtime_error("no game started");
    return fd;
}

void put(int fd, const std::string& bytes) {
    if (!rooms::write_all(fd, bytes.data(), bytes.size())) throw std::runtime_error("game gone");
}

GameReport report(int fd) {
    GameReport r;
    if (!rooms::read_all(fd, &r, sizeof r)) throw std::runtime_error("game gone");
    return r;
}

// The keys of the longest game, one an answer, until it waits at its win.
std::vector<Answer> record_to_the_win() {
    const std::vector<int> codes = replay::longest_game_keys();
    std::vector<Answer> record;
    const int fd = start_game();
    put(fd, rooms::record_bytes({}));
    GameReport at = report(fd);
    for (std::size_t i = 0; at.kind != static_cast<int>(quill::KeyWait::win); ++i) {
        if (i >= codes.size() || at.ended) throw std::runtime_error("no win");
        std::vector<int> key = {codes[i]};
        if (codes[i] == 0) key.push_back(codes[++i]);
        record.push_back({at.number, key});
        put(fd, rooms::key_bytes(key));
        at = report(fd);
    }
    ::close(fd);
    return record;
}

void BM_RoomGameFromItsRecord(benchmark::State& state) {
    const std::vector<Answer> record = record_to_the_win();
    const std::string bytes = rooms::record_bytes(record);
    for (auto _ : state) {
        const int fd = start_game();
        put(fd, bytes);
        benchmark::DoNotOptimize(report(fd));
        ::close(fd);
    }
    state.counters["keys"] = static_cast<double>(record.size());
}
BENCHMARK(BM_RoomGameFromItsRecord)->Unit(benchmark::kMillisecond);

void BM_RoomGameKeyByKey(benchmark::State& state) {
    const std::vector<Answer> record = record_to_the_win();
    for (auto _ : state) {
        const int fd = start_game();
        put(fd, rooms::record_bytes({}));
        benchmark::DoNotOptimize(report(fd));
        for (const Answer& a : record) {
            put(fd, rooms::key_bytes(a.codes));
            benchmark::DoNotOptimize(report(fd));
        }
        ::close(fd);
    }
    state.counters["keys"] = static_cast<double>(record.size());
}
BENCHMARK(BM_RoomGameKeyByKey)->Unit(benchmark::kMillisecond);

} // namespace
