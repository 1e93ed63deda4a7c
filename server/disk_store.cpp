#include "server/disk_store.h"

#include <boost/asio/post.hpp>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

#include "server/codes.h"

namespace rooms {
namespace {

constexpr std::string_view kPrefix = "rooms-";
constexpr std::string_view kSuffix = ".log";
constexpr std::string_view kJournalSuffix = ".journal"; // one file a room, as kept before
constexpr std::string_view kGone = "gone";

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool whole_number(std::string_view w, std::int64_t& out) {
    if (w.empty() || (w.size() > 1 && w[0] == '0')) return false;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
    return ec == std::errc() && end == w.data() + w.size() && out >= 0;
}

// One line of a segment, without its line break.
struct Record {
    std::string_view code;
    bool gone = false;
    std::int64_t index = 0;
    std::int64_t seconds = 0;
    std::string_view text;
};

std::string_view next_word(std::string_view& line, bool last = false) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos && !last) return {};
    const std::string_view w = line.substr(0, space);
    line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
    return w;
}

bool parse_record(std::string_view line, Record& r) {
    r.code = next_word(line);
    if (!well_formed(r.code, kCodeLetters)) return false;
    if (line.starts_with(kGone) && line.size() > kGone.size() && line[kGone.size()] == ' ') {
        line.remove_prefix(kGone.size() + 1);
        r.gone = true;
        return whole_number(line, r.seconds);
    }
    return whole_number(next_word(line), r.index) && whole_number(next_word(line), r.seconds) &&
           (r.text = line, true);
}

// Calls f(line) for each whole line of text; what follows the last line
// break was cut short and is left out.
template <class F>
void each_line(std::string_view text, F&& f) {
    for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string_view::npos;
         start = nl + 1)
        f(text.substr(start, nl - start));
}

std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

} // namespace

DiskStore::DiskStore(boost::asio::io_context& io, std::filesystem::path dir,
                     std::size_t segment_bytes)
    : io_(io), dir_(std::move(dir)), segment_bytes_(segment_bytes) {
    std::filesystem::create_directories(dir_);
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    dir_fd_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    thread_ = std::thread([this] { run(); });
}

DiskStore::~DiskStore() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (fd_ >= 0) ::close(fd_);
    if (dir_fd_ >= 0) ::close(dir_fd_);
}

std::filesystem::path DiskStore::segment_path(std::uint64_t number) const {
    char name[32];
    std::snprintf(name, sizeof name, "%.*s%08llu%.*s", static_cast<int>(kPrefix.size()),
                  kPrefix.data(), static_cast<unsigned long long>(number),
                  static_cast<int>(kSuffix.size()), kSuffix.data());
    return dir_ / name;
}

// The writer's thread waits until the end, where it is woken.
std::vector<StoredRoom> DiskStore::load() {
    std::map<std::uint64_t, std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        const std::string name = entry.path().filename();
        if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) continue;
        const std::string_view digits = std::string_view(name).substr(
            kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
        std::uint64_t number = 0;
        if (digits.size() == 8 &&
            std::from_chars(digits.data(), digits.data() + 8, number).ptr == digits.data() + 8)
            found[number] = entry.path();
    }
    std::map<std::string, std::map<std::int64_t, std::string>> lines;
    std::map<std::string, std::int64_t> modified;
    for (const auto& [number, path] : found) {
        last_number_ = number;
        const std::string text = read_file(path);
        Segment& segment = segments_[number];
        segment.bytes = text.size();
        std::size_t malformed = 0;
        each_line(text, [&, number = number](std::string_view line) {
            Record r;
            if (!parse_record(line, r)) {
                ++malformed;
                return;
            }
            const std::string code(r.code);
            Room& room = rooms_[code];
            if (r.gone) { // the latest copy is the one that counts
                room.gone = true;
                room.grave = number;
                room.grave_bytes = line.size() + 1;
                return;
            }
            lines[code].emplace(r.index, std::string(r.text)); // a copy there twice counts once
            modified[code] = std::max(modified[code], r.seconds);
            room.bytes_in[number] += line.size() + 1;
            segment.rooms.insert(code);
        });
        if (malformed)
            std::cerr << "quillmarsh-server: " << path.string() << ": " << malformed
                      << " lines cut short or not a room's, left out\n";
    }
    migrate_journals(lines, modified);

    std::vector<StoredRoom> out;
    for (auto it = rooms_.begin(); it != rooms_.end();) {
        auto& [code, room] = *it++;
        if (room.gone) continue;
        const auto& by_index = lines[code];
        for (const auto& [number, bytes] : room.bytes_in)
            segments_[number].live += bytes;
        room.next_index = by_index.rbegin()->first + 1;
        if (by_index.begin()->first != 0 || room.next_index != std::int64_t(by_index.size())) {
            std::cerr << "quillmarsh-server: " << code
                      << ": lines of its journal are missing, room left alone\n";
            continue;
        }
        StoredRoom stored{code, {}, modified[code]};
        for (const auto& [index, text] : by_index)
            stored.lines.push_back(text);
        out.push_back(std::move(stored));
    }
    for (auto it = rooms_.begin(); it != rooms_.end();) {
        auto here = it++;
        Room& room = here->second;
        if (!room.gone) continue;
        room.grave_live = true;
        segments_[room.grave].live += room.grave_bytes;
        bury_if_done(here);
    }
    {
        std::lock_guard lock(mutex_);
        tidy_due_ = true; // segments of rooms all gone
    }
    wake_.notify_one();
    return out;
}

// Journals kept one file a room go into a segment of their own, flushed,
// before their files are deleted.
void DiskStore::migrate_journals(std::map<std::string, std::map<std::int64_t, std::string>>& lines,
                                 std::map<std::string, std::int64_t>& modified) {
    std::string bytes;
    std::vector<Piece> pieces;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        const std::string name = entry.path().filename();
        if (!name.ends_with(kJournalSuffix)) continue;
        const std::string code = name.substr(0, name.size() - kJournalSuffix.size());
        if (!well_formed(code, kCodeLetters)) continue;
        if (rooms_.count(code)) { // moved already, before a stop
            ::unlink(entry.path().c_str());
            continue;
        }
        struct stat st {};
        const std::int64_t seconds = ::stat(entry.path().c_str(), &st) == 0 ? st.st_mtime : now();
        std::int64_t index = 0;
        const std::size_t before = bytes.size();
        each_line(read_file(entry.path()), [&](std::string_view line) {
            bytes += code + ' ' + std::to_string(index) + ' ' + std::to_string(seconds) + ' ';
            bytes += line;
            bytes += '\n';
            lines[code][index++] = std::string(line);
        });
        if (index == 0) continue;
        modified[code] = seconds;
        pieces.push_back({code, bytes.size() - before});
        files.push_back(entry.path());
    }
    if (files.empty()) return;
    if (!open_segment() || !write_out(bytes) || ::fdatasync(fd_) != 0) {
        std::cerr << "quillmarsh-server: could not move the rooms' journals into "
                  << segment_path(last_number_).string() << "; they stay as they are\n";
        std::exit(1);
    }
    Segment& segment = segments_[current_];
    segment.bytes += bytes.size();
    for (const Piece& p : pieces) {
        rooms_[p.code].bytes_in[current_] += p.bytes;
        segment.rooms.insert(p.code);
    }
    for (const auto& f : files)
        ::unlink(f.c_str());
}

void DiskStore::append(const std::string& code, std::size_t at, Lines lines,
                       std::int64_t keep_seconds, std::function<void(Stored)> done) {
    append_to(io_, code, at, std::move(lines), keep_seconds, std::move(done));
}

void DiskStore::append_to(boost::asio::io_context& reply_on, const std::string& code, std::size_t,
                          Lines lines, std::int64_t, std::function<void(Stored)> done) {
    const std::string seconds = std::to_string(now());
    {
        std::lock_guard lock(mutex_);
        Room& room = rooms_[code];
        const std::size_t before = pending_.size();
        for (const auto& l : lines) {
            pending_ += code;
            pending_ += ' ';
            pending_ += std::to_string(room.next_index++);
            pending_ += ' ';
            pending_ += seconds;
            pending_ += ' ';
            pending_ += l;
            pending_ += '\n';
        }
        pending_pieces_.push_back({code, pending_.size() - before});
        pending_done_.emplace_back(&reply_on, std::move(done));
    }
    wake_.notify_one();
}

void DiskStore::remove(const std::string& code) {
    {
        std::lock_guard lock(mutex_);
        const auto at = rooms_.find(code);
        if (at == rooms_.end() || at->second.gone) return;
        for (const auto& [number, bytes] : at->second.bytes_in)
            segments_[number].live -= bytes;
        at->second.gone = true;
        pending_removed_.push_back(code);
        tidy_due_ = true; // segments may be sparse now
    }
    wake_.notify_one();
}

// The rooms just removed: one whose lines are all in segments with nothing
// else needed goes with them at once (the newest is closed first, so nothing
// more is written beside them); for another, a "gone" line joins the batch.
// True when segments are to be deleted.
bool DiskStore::settle(const std::vector<std::string>& removed, std::string& bytes,
                       std::vector<Piece>& pieces) {
    bool close_current = false, dead = false;
    {
        std::lock_guard lock(mutex_);
        const std::string seconds = std::to_string(now());
        for (const std::string& code : removed) {
            const auto room = rooms_.find(code);
            if (room == rooms_.end()) continue;
            bool needed = false;
            for (const Piece& p : pieces)
                needed = needed || (p.code == code && !p.grave);
            for (const auto& [number, b] : room->second.bytes_in)
                needed = needed || segments_[number].live > 0;
            if (needed) {
                const std::size_t before = bytes.size();
                bytes += code + ' ' + std::string(kGone) + ' ' + seconds + '\n';
                pieces.push_back({code, bytes.size() - before, true});
                continue;
            }
            dead = dead || !room->second.bytes_in.empty();
            close_current = close_current || room->second.bytes_in.count(current_) > 0;
            bury_if_done(room);
        }
    }
    if (close_current && fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    return dead;
}

// Takes everything waiting at once: one write, one flush, then every
// completion in one go on the server's thread.
void DiskStore::run() {
    prctl(PR_SET_NAME, "journal");
    for (;;) {
        std::string bytes;
        std::vector<Piece> pieces;
        std::vector<Done> done;
        std::vector<std::string> removed;
        bool tidy_now = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] {
                return stopping_ || !pending_done_.empty() || !pending_removed_.empty() ||
                       tidy_due_;
            });
            if (stopping_ && pending_done_.empty()) return;
            bytes.swap(pending_);
            pieces.swap(pending_pieces_);
            done.swap(pending_done_);
            removed.swap(pending_removed_);
            tidy_now = tidy_due_ && !stopping_;
            tidy_due_ = false;
        }
        if (!removed.empty() && settle(removed, bytes, pieces)) delete_dead();
        if (!bytes.empty() || !done.empty()) flush(bytes, pieces, done);
        if (tidy_now) {
            delete_dead();
            compact_sparse();
        }
    }
}

void DiskStore::flush(std::string& bytes, std::vector<Piece>& pieces, std::vector<Done>& done) {
    const bool ok = (fd_ >= 0 || open_segment()) && write_out(bytes) && ::fdatasync(fd_) == 0;
    if (ok) {
        count(current_, pieces);
    } else if (fd_ >= 0) {
        // What was written of it may end in a part of a line: later lines
        // go to a new segment, never after it.
        ::close(fd_);
        fd_ = -1;
    }
    // One post a thread, each thread's completions in the order they came.
    std::map<boost::asio::io_context*, std::vector<std::function<void(Stored)>>> by_thread;
    for (auto& [io, d] : done)
        by_thread[io].push_back(std::move(d));
    for (auto& [io, ds] : by_thread)
        boost::asio::post(*io, [ds = std::move(ds), ok] {
            for (const auto& d : ds)
                if (d) d(ok ? Stored::kept : Stored::failed);
        });
    bool full = false;
    {
        std::lock_guard lock(mutex_);
        full = fd_ >= 0 && segments_[current_].bytes >= segment_bytes_;
        tidy_due_ = tidy_due_ || full || !ok;
    }
    if (full) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool DiskStore::open_segment() {
    const std::uint64_t number = last_number_ + 1;
    const int fd = ::open(segment_path(number).c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    last_number_ = number;
    // The new name, too, must reach the disk before a line in it counts.
    if (::fsync(dir_fd_) != 0) {
        ::close(fd);
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        segments_[number];
    }
    fd_ = fd;
    current_ = number;
    return true;
}

bool DiskStore::write_out(const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// The lines just kept in segment, each to its room. A room removed has no
// lines to keep; its "gone" line is needed while another segment holds its
// lines.
void DiskStore::count(std::uint64_t number, const std::vector<Piece>& pieces) {
    std::lock_guard lock(mutex_);
    Segment& segment = segments_[number];
    for (const Piece& p : pieces) {
        segment.bytes += p.bytes;
        const auto room = rooms_.find(p.code);
        if (room == rooms_.end()) continue;
        Room& r = room->second;
        if (!p.grave) {
            r.bytes_in[number] += p.bytes;
            segment.rooms.insert(p.code);
            if (!r.gone) segment.live += p.bytes;
            continue;
        }
        r.grave = number;
        r.grave_bytes = p.bytes;
        r.grave_live = true;
        segment.live += p.bytes;
        bury_if_done(room);
    }
}

// A removed room whose lines are all gone but for those beside its "gone"
// line needs it no more.
void DiskStore::bury_if_done(std::map<std::string, Room>::iterator room) {
    const Room& r = room->second;
    if (!r.gone) return;
    for (const auto& [number, bytes] : r.bytes_in)
        if (number != r.grave || !r.grave_live) return;
    if (r.grave_live) segments_[r.grave].live -= r.grave_bytes;
    rooms_.erase(room);
}

// A segment deleted: its rooms no longer have lines there (the mutex held).
void DiskStore::forget_segment(std::uint64_t number) {
    const auto segment = segments_.find(number);
    if (segment == segments_.end()) return;
    for (const std::string& code : segment->second.rooms) {
        const auto room = rooms_.find(code);
        if (room == rooms_.end()) continue;
        room->second.bytes_in.erase(number);
        bury_if_done(room);
    }
    segments_.erase(segment);
}

// Deletes the segments nothing needed is in (the newest too, closed first).
void DiskStore::delete_dead() {
    std::vector<std::uint64_t> dead;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [number, s] : segments_)
            if (s.live == 0 && (s.bytes > 0 || fd_ < 0 || number != current_))
                dead.push_back(number);
        for (std::uint64_t number : dead)
            forget_segment(number);
    }
    for (std::uint64_t number : dead) {
        if (fd_ >= 0 && number == current_) {
            ::close(fd_);
            fd_ = -1;
        }
        ::unlink(segment_path(number).c_str());
    }
}

// Compacts the segment (not the newest) most of whose lines are no longer
// needed, if one is.
void DiskStore::compact_sparse() {
    std::uint64_t sparse = 0;
    {
        std::lock_guard lock(mutex_);
        double least = 0.5;
        for (const auto& [number, s] : segments_) {
            const double share = s.bytes > 0 ? double(s.live) / double(s.bytes) : 1;
            if ((fd_ < 0 || number != current_) && share < least) {
                least = share;
                sparse = number;
            }
        }
    }
    if (sparse && compact(sparse)) {
        std::lock_guard lock(mutex_);
        tidy_due_ = true; // another may be sparse too
    }
}

// Copies what is still needed of a segment to the newest, flushes it and
// then deletes the segment.
bool DiskStore::compact(std::uint64_t number) {
    const std::string text = read_file(segment_path(number));
    std::string bytes;
    std::vector<Piece> pieces;
    {
        std::lock_guard lock(mutex_);
        each_line(text, [&](std::string_view line) {
            Record r;
            if (!parse_record(line, r)) return;
            const auto room = rooms_.find(std::string(r.code));
            if (room == rooms_.end()) return;
            const Room& kept = room->second;
            if (r.gone ? !(kept.grave == number && kept.grave_live) : kept.gone) return;
            pieces.push_back({room->first, line.size() + 1, r.gone});
            bytes += line;
            bytes += '\n';
        });
    }
    if (!bytes.empty()) {
        if ((fd_ < 0 && !open_segment()) || !write_out(bytes) || ::fdatasync(fd_) != 0) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
            return false;
        }
        count(current_, pieces);
    }
    {
        std::lock_guard lock(mutex_);
        forget_segment(number);
    }
    ::unlink(segment_path(number).c_str());
    return true;
}

} // namespace rooms
