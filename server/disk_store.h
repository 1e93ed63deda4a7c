// The embedded store: each room's journal is a file of its own, one event a
// line, appended and flushed to the disk (fdatasync) before the event counts.
// A line cut short by a crash was never acknowledged and is dropped on load.
// The flushes run on threads of their own (a room always on the same one,
// so its lines stay in order; many at once, as concurrent flushes share the
// file system's journal commits); each completion comes back to the
// server's thread.
#pragma once

#include <boost/asio/io_context.hpp>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/store.h"

namespace rooms {

// One server process is the only writer of its folder: it holds every room
// from the start, so an append is never behind and there is nothing to hear.
class DiskStore : public Store {
  public:
    DiskStore(boost::asio::io_context& io, std::filesystem::path dir, int threads = 64);
    ~DiskStore() override;

    bool shared() const override { return false; }

    // Every room kept in the folder; a journal that is not one is reported
    // on stderr and left alone.
    std::vector<StoredRoom> load() override;

    // Appends lines (each without its line break) to the room's journal,
    // creating it, and calls done on the server's thread once they are on
    // the disk (or could not be written).
    void append(const std::string& code, std::size_t at, Lines lines, std::int64_t keep_seconds,
                std::function<void(Stored)> done) override;

    // Every room is loaded at the start: there is none to read or open.
    void read(const std::string&, std::size_t,
              std::function<void(std::optional<Lines>)> done) override {
        done(std::nullopt);
    }
    void open(const std::string&, std::function<void(std::optional<StoredRoom>)> done) override {
        done(std::nullopt);
    }
    void follow(const std::string&) override {}
    void forget(const std::string&) override {}

    // Deletes the room's journal.
    void remove(const std::string& code) override;

  private:
    struct Job {
        std::string code;
        std::string bytes; // empty: delete the journal
        std::function<void(Stored)> done;
    };
    struct Lane {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Job> jobs;
        std::map<std::string, int> files; // open journals, this lane's rooms
        std::thread thread;
    };
    void run(Lane& lane);
    bool write(Lane& lane, const Job& job, std::vector<int>& to_flush);
    Lane& lane_of(const std::string& code);

    boost::asio::io_context& io_;
    std::filesystem::path dir_;
    int dir_fd_ = -1;
    bool stopping_ = false;
    std::vector<std::unique_ptr<Lane>> lanes_;
};

} // namespace rooms
