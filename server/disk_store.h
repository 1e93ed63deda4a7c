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

namespace rooms {

struct StoredRoom {
    std::string code;
    std::vector<std::string> lines; // header first
    std::int64_t modified = 0;      // the journal's last change, seconds since 1970
};

class DiskStore {
  public:
    DiskStore(boost::asio::io_context& io, std::filesystem::path dir, int threads = 64);
    ~DiskStore();

    // Every room kept in the folder; a journal that is not one is reported
    // on stderr and left alone.
    std::vector<StoredRoom> load();

    // Appends lines (each without its line break) to the room's journal,
    // creating it, and calls done(true) on the server's thread once they are
    // on the disk (false: they could not be written).
    void append(const std::string& code, std::vector<std::string> lines,
                std::function<void(bool)> done);

    // Deletes the room's journal.
    void remove(const std::string& code);

  private:
    struct Job {
        std::string code;
        std::string bytes; // empty: delete the journal
        std::function<void(bool)> done;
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
