#include "server/disk_store.h"

#include <boost/asio/post.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <sstream>

#include "server/codes.h"

namespace rooms {
namespace {

constexpr const char* kSuffix = ".journal";

} // namespace

DiskStore::DiskStore(boost::asio::io_context& io, std::filesystem::path dir, int threads)
    : io_(io), dir_(std::move(dir)) {
    std::filesystem::create_directories(dir_);
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    dir_fd_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < threads; ++i) {
        lanes_.push_back(std::make_unique<Lane>());
        Lane& lane = *lanes_.back();
        lane.thread = std::thread([this, &lane] { run(lane); });
    }
}

DiskStore::~DiskStore() {
    for (auto& lane : lanes_) {
        {
            std::lock_guard lock(lane->mutex);
            stopping_ = true;
        }
        lane->wake.notify_all();
    }
    for (auto& lane : lanes_) {
        lane->thread.join();
        for (auto& [code, fd] : lane->files)
            ::close(fd);
    }
    if (dir_fd_ >= 0) ::close(dir_fd_);
}

std::vector<StoredRoom> DiskStore::load() {
    std::vector<StoredRoom> rooms;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        const std::string name = entry.path().filename();
        if (!name.ends_with(kSuffix)) continue;
        StoredRoom room;
        room.code = name.substr(0, name.size() - std::string_view(kSuffix).size());
        if (!well_formed(room.code, kCodeLetters)) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        std::size_t start = 0;
        for (std::size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
            room.lines.push_back(all.substr(start, nl - start));
        // What follows the last line break was cut short: never acknowledged.
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) == 0) room.modified = st.st_mtime;
        rooms.push_back(std::move(room));
    }
    return rooms;
}

DiskStore::Lane& DiskStore::lane_of(const std::string& code) {
    return *lanes_[std::hash<std::string>{}(code) % lanes_.size()];
}

void DiskStore::append(const std::string& code, std::size_t, Lines lines, std::int64_t,
                       std::function<void(Stored)> done) {
    std::string bytes;
    for (const auto& l : lines)
        bytes += l + '\n';
    Lane& lane = lane_of(code);
    {
        std::lock_guard lock(lane.mutex);
        lane.jobs.push_back({code, std::move(bytes), std::move(done)});
    }
    lane.wake.notify_one();
}

void DiskStore::remove(const std::string& code) {
    Lane& lane = lane_of(code);
    {
        std::lock_guard lock(lane.mutex);
        lane.jobs.push_back({code, {}, {}});
    }
    lane.wake.notify_one();
}

bool DiskStore::write(Lane& lane, const Job& job, std::vector<int>& to_flush) {
    const auto path = dir_ / (job.code + kSuffix);
    auto open = lane.files.find(job.code);
    if (job.bytes.empty()) {
        if (open != lane.files.end()) {
            ::close(open->second);
            lane.files.erase(open);
        }
        ::unlink(path.c_str());
        return true;
    }
    if (open == lane.files.end()) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        open = lane.files.emplace(job.code, fd).first;
        to_flush.push_back(dir_fd_); // the new name, too, must reach the disk
    }
    const char* p = job.bytes.data();
    std::size_t left = job.bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(open->second, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    to_flush.push_back(open->second);
    return true;
}

// Takes every waiting job at once, writes them, flushes each file once and
// only then reports them done.
void DiskStore::run(Lane& lane) {
    for (;;) {
        std::deque<Job> jobs;
        {
            std::unique_lock lock(lane.mutex);
            lane.wake.wait(lock, [&] { return stopping_ || !lane.jobs.empty(); });
            if (lane.jobs.empty()) return;
            jobs.swap(lane.jobs);
        }
        std::vector<int> to_flush;
        std::vector<bool> written;
        for (const Job& job : jobs)
            written.push_back(write(lane, job, to_flush));
        std::sort(to_flush.begin(), to_flush.end());
        to_flush.erase(std::unique(to_flush.begin(), to_flush.end()), to_flush.end());
        bool flushed = true;
        for (int fd : to_flush)
            flushed = (fd == dir_fd_ ? ::fsync(fd) : ::fdatasync(fd)) == 0 && flushed;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            if (!jobs[i].done) continue;
            boost::asio::post(io_, [done = std::move(jobs[i].done), ok = written[i] && flushed] {
                done(ok ? Stored::kept : Stored::failed);
            });
        }
    }
}

} // namespace rooms
