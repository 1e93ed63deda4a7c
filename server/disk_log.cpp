#include "server/disk_log.h"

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

#include "server/checksum.h"
#include "server/codes.h"
#include "server/fd_io.h"

namespace rooms {
namespace {

constexpr std::string_view kPrefix = "rooms-";
constexpr std::string_view kSuffix = ".log";
constexpr std::string_view kJournalSuffix = ".journal"; // one file a room, as kept before
constexpr std::string_view kGone = "gone";
// A segment's first line: every line after it has its checksum.
constexpr std::string_view kSegmentHeader = "quillmarsh-log 2\n";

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
    std::optional<std::int64_t> keep; // none on lines written before it was recorded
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
    if (!whole_number(next_word(line), r.index)) return false;
    std::string_view when = next_word(line);
    const std::size_t plus = when.find('+');
    if (plus != std::string_view::npos) {
        std::int64_t keep = 0;
        if (!whole_number(when.substr(plus + 1), keep)) return false;
        r.keep = keep;
        when = when.substr(0, plus);
    }
    return whole_number(when, r.seconds) && (r.text = line, true);
}

// A segment's line as a record: false when it is damaged (its checksum
// wrong, or missing in a segment of checksums) or not a record.
bool read_record(std::string_view line, bool checksummed, Record& r) {
    std::string_view body;
    const Checksum sum = check_line(line, body);
    if (sum == Checksum::wrong || (sum == Checksum::missing && checksummed)) return false;
    return parse_record(body, r);
}

// What a damaged line's start still says: the room and the line's index.
bool damaged_place(std::string_view line, std::string& code, std::int64_t& index) {
    const std::string_view c = next_word(line);
    if (!well_formed(c, kCodeLetters) || !whole_number(next_word(line), index)) return false;
    code = c;
    return true;
}

// A room's line as a segment holds it (a line kept before its keep was
// recorded, copied, keeps SECONDS alone).
std::string record_line(std::string_view code, std::int64_t index, std::int64_t seconds,
                        std::optional<std::int64_t> keep, std::string_view text) {
    std::string out(code);
    out += ' ';
    out += std::to_string(index);
    out += ' ';
    out += std::to_string(seconds);
    if (keep) {
        out += '+';
        out += std::to_string(*keep);
    }
    out += ' ';
    out += text;
    return with_checksum(out) + '\n';
}

std::string grave_line(std::string_view code, std::int64_t seconds) {
    return with_checksum(std::string(code) + ' ' + std::string(kGone) + ' ' +
                         std::to_string(seconds)) +
           '\n';
}

void post(const DiskLog::Inbox& to, std::function<void()> f) {
    std::lock_guard lock(to->mutex);
    if (to->io) boost::asio::post(*to->io, std::move(f));
}

// Calls f(line) for each whole line of text; what follows the last line
// break was cut short and is left out.
template <class F>
void each_line(std::string_view text, F&& f) {
    for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string_view::npos;
         start = nl + 1)
        f(text.substr(start, nl - start));
}

// A segment's text without its first line, and whether it had one (its
// lines then all have their checksums).
bool skip_header(std::string_view& text) {
    if (!text.starts_with(kSegmentHeader)) return false;
    text.remove_prefix(kSegmentHeader.size());
    return true;
}

std::int64_t now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

} // namespace

DiskLog::DiskLog(std::filesystem::path dir, std::size_t segment_bytes,
                 std::int64_t keep_seconds_before)
    : dir_(std::move(dir)), segment_bytes_(segment_bytes) {
    std::filesystem::create_directories(dir_);
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    dir_fd_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    load(keep_seconds_before);
    thread_ = std::thread([this] { run(); });
}

DiskLog::~DiskLog() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (fd_ >= 0) ::close(fd_);
    if (dir_fd_ >= 0) ::close(dir_fd_);
}

std::filesystem::path DiskLog::segment_path(std::uint64_t number) const {
    char name[32];
    std::snprintf(name, sizeof name, "%.*s%08llu%.*s", static_cast<int>(kPrefix.size()),
                  kPrefix.data(), static_cast<unsigned long long>(number),
                  static_cast<int>(kSuffix.size()), kSuffix.data());
    return dir_ / name;
}

// Before the writer's thread starts.
void DiskLog::load(std::int64_t keep_seconds_before) {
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
    std::map<std::string, std::int64_t> until; // as its line of the highest index says
    std::map<std::string, std::int64_t> until_index;
    std::map<std::string, std::set<std::int64_t>> damaged; // lines known lost, by room
    for (const auto& [number, path] : found) {
        last_number_ = number;
        const std::string whole = read_file(path);
        std::string_view text = whole;
        const bool checksummed = skip_header(text);
        Segment& segment = segments_[number];
        segment.bytes = whole.size();
        std::size_t bad = 0;
        each_line(text, [&, number = number](std::string_view line) {
            Record r;
            if (!read_record(line, checksummed, r)) {
                ++bad;
                std::string code;
                std::int64_t index = 0;
                if (!damaged_place(line, code, index)) return;
                damaged[code].insert(index);
                // kept with the room's lines, so that the next load knows too
                rooms_[code].bytes_in[number] += line.size() + 1;
                segment.rooms.insert(code);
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
            // Of two copies the later counts: copies are alike, but a line a
            // failed write left behind is followed by the one kept in its place.
            lines[code][r.index] = std::string(r.text);
            const auto last = until_index.find(code);
            if (last == until_index.end() || last->second <= r.index) {
                until_index[code] = r.index;
                until[code] = r.seconds + r.keep.value_or(keep_seconds_before);
            }
            room.bytes_in[number] += line.size() + 1;
            segment.rooms.insert(code);
        });
        if (bad)
            std::cerr << "quillmarsh-server: " << path.string()
                      << ": damaged lines left out (a checksum wrong or missing, or not a room's): "
                      << bad << "\n";
    }
    migrate_journals(lines, until, keep_seconds_before);
    take_rooms(lines, until, damaged, keep_seconds_before);
    for (auto it = rooms_.begin(); it != rooms_.end();) {
        auto here = it++;
        Room& room = here->second;
        if (!room.gone) continue;
        room.grave_live = true;
        segments_[room.grave].live += room.grave_bytes;
        bury_if_done(here);
    }
    tidy_due_ = true; // segments of rooms all gone
}

// Each kept room's lines in order, up to the first one missing or known
// damaged; a room known only by a damaged line is kept, empty and damaged,
// for as long as a line kept before its keep was recorded.
void DiskLog::take_rooms(std::map<std::string, std::map<std::int64_t, std::string>>& lines,
                         std::map<std::string, std::int64_t>& until,
                         const std::map<std::string, std::set<std::int64_t>>& damaged,
                         std::int64_t keep_seconds_before) {
    for (auto& [code, room] : rooms_) {
        if (room.gone) continue;
        const auto& by_index = lines[code];
        for (const auto& [number, bytes] : room.bytes_in)
            segments_[number].live += bytes;
        room.next_index = by_index.empty() ? 0 : by_index.rbegin()->first + 1;
        const auto last = until.find(code);
        room.until = last != until.end() ? last->second : now() + keep_seconds_before;
        deadlines_.emplace(room.until, code);
        for (auto at = by_index.begin();
             at != by_index.end() && at->first == std::int64_t(room.lines.size()); ++at)
            room.lines.push_back(at->second);
        const auto lost = damaged.find(code);
        room.damaged =
            std::int64_t(room.lines.size()) != room.next_index ||
            (lost != damaged.end() && *lost->second.rbegin() >= std::int64_t(room.lines.size()));
        if (room.damaged)
            std::cerr << "quillmarsh-server: " << code << ": its journal is damaged after line "
                      << room.lines.size() << "; read up to there, and no more kept\n";
    }
}

// Journals kept one file a room go into a segment of their own, flushed,
// before their files are deleted.
void DiskLog::migrate_journals(std::map<std::string, std::map<std::int64_t, std::string>>& lines,
                               std::map<std::string, std::int64_t>& until, std::int64_t keep) {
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
            bytes += record_line(code, index, seconds, keep, line);
            lines[code][index++] = std::string(line);
        });
        if (index == 0) continue;
        until[code] = seconds + keep;
        pieces.push_back({code, bytes.size() - before});
        files.push_back(entry.path());
    }
    if (files.empty()) return;
    if (!write_flushed(bytes)) {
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

// The room must end where the writer says: at `at` lines, counting those
// being written.
void DiskLog::append(const Inbox& from, const std::string& code, std::size_t at, Lines lines,
                     std::int64_t keep_seconds, std::function<void(Stored)> done) {
    const std::int64_t t = now();
    {
        std::lock_guard lock(mutex_);
        const auto found = rooms_.find(code);
        if (found == rooms_.end() ? at != 0
                                  : (found->second.gone || found->second.damaged ||
                                     std::int64_t(at) != found->second.next_index)) {
            post(from, [done = std::move(done)] { done(Stored::behind); });
            return;
        }
        Room& room = rooms_[code];
        deadlines_.erase({room.until, code});
        room.until = t + keep_seconds;
        deadlines_.emplace(room.until, code);
        const std::size_t before = pending_.size();
        const std::size_t first = static_cast<std::size_t>(room.next_index);
        for (const auto& l : lines)
            pending_ += record_line(code, room.next_index++, t, keep_seconds, l);
        pending_pieces_.push_back(
            {code, pending_.size() - before, false, from, first, std::move(lines)});
        pending_done_.emplace_back(from, std::move(done));
    }
    wake_.notify_one();
}

void DiskLog::read(const Inbox& from, const std::string& code, std::size_t from_index,
                   std::function<void(std::optional<Store::Journal>)> done) {
    std::optional<Store::Journal> out;
    {
        std::lock_guard lock(mutex_);
        const auto found = rooms_.find(code);
        if (found != rooms_.end() && !found->second.gone &&
            (!found->second.lines.empty() || found->second.damaged)) {
            const Lines& kept = found->second.lines;
            out.emplace(
                Store::Journal{Lines(kept.begin() + std::min(from_index, kept.size()), kept.end()),
                               found->second.damaged});
        }
    }
    post(from, [done = std::move(done), out = std::move(out)]() mutable { done(std::move(out)); });
}

void DiskLog::follow(const Inbox& from, const std::string& code) {
    std::lock_guard lock(mutex_);
    followers_[code].insert(from);
}

void DiskLog::forget(const Inbox& from, const std::string& code) {
    std::lock_guard lock(mutex_);
    const auto at = followers_.find(code);
    if (at == followers_.end()) return;
    at->second.erase(from);
    if (at->second.empty()) followers_.erase(at);
}

void DiskLog::remove(const std::string& code) {
    {
        std::lock_guard lock(mutex_);
        remove_locked(code);
    }
    wake_.notify_one();
}

// The mutex held: its lines go with the segments that hold them.
void DiskLog::remove_locked(const std::string& code) {
    const auto at = rooms_.find(code);
    if (at == rooms_.end() || at->second.gone) return;
    Room& room = at->second;
    for (const auto& [number, bytes] : room.bytes_in)
        segments_[number].live -= bytes;
    room.gone = true;
    room.lines.clear();
    deadlines_.erase({room.until, code});
    pending_removed_.push_back(code);
    tidy_due_ = true; // segments may be sparse now
}

// The mutex held: a room is kept `until` and removed after.
bool DiskLog::expiring() const {
    return !deadlines_.empty() && deadlines_.begin()->first < now();
}

void DiskLog::expire_due() {
    while (expiring()) {
        const std::string code = deadlines_.begin()->second; // removed from deadlines_ there
        remove_locked(code);
    }
}

// The rooms just removed: one whose lines are all in segments with nothing
// else needed goes with them at once (the newest is closed first, so nothing
// more is written beside them); for another, a "gone" line joins the batch.
// True when segments are to be deleted.
bool DiskLog::settle(const std::vector<std::string>& removed, std::string& bytes,
                     std::vector<Piece>& pieces) {
    bool close_current = false, dead = false;
    {
        std::lock_guard lock(mutex_);
        const std::int64_t seconds = now();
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
                bytes += grave_line(code, seconds);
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
// completion in one go on each hub's thread. Wakes too when a room's keep
// has passed.
void DiskLog::run() {
    prctl(PR_SET_NAME, "journal");
    for (;;) {
        std::string bytes;
        std::vector<Piece> pieces;
        std::vector<Done> done;
        std::vector<std::string> removed;
        bool tidy_now = false;
        {
            std::unique_lock lock(mutex_);
            const auto ready = [&] {
                return stopping_ || !pending_done_.empty() || !pending_removed_.empty() ||
                       tidy_due_ || expiring();
            };
            while (!ready()) {
                if (deadlines_.empty())
                    wake_.wait(lock);
                else // woken a second after the first keep has passed
                    wake_.wait_until(lock, std::chrono::system_clock::from_time_t(
                                               deadlines_.begin()->first + 1));
            }
            // what was asked before the stop is done first
            if (stopping_ && pending_done_.empty() && pending_removed_.empty()) return;
            if (!stopping_) expire_due();
            bytes.swap(pending_);
            pieces.swap(pending_pieces_);
            done.swap(pending_done_);
            removed.swap(pending_removed_);
            tidy_now = tidy_due_ && !stopping_;
            tidy_due_ = false;
        }
        // "gone" lines a full disk held back go with whatever comes next
        removed.insert(removed.end(), unburied_.begin(), unburied_.end());
        unburied_.clear();
        if (!removed.empty() && settle(removed, bytes, pieces)) delete_dead();
        if (!bytes.empty() || !done.empty()) flush(bytes, pieces, done);
        if (tidy_now) {
            delete_dead();
            compact_sparse();
        }
    }
}

void DiskLog::flush(std::string& bytes, std::vector<Piece>& pieces, std::vector<Done>& done) {
    const bool ok = write_flushed(bytes);
    if (ok)
        count(current_, pieces);
    else
        undo(pieces);
    // One post a store, each store's completions in the order they came.
    std::map<Inbox, std::vector<std::function<void(Stored)>>> by_store;
    for (auto& [inbox, d] : done)
        by_store[inbox].push_back(std::move(d));
    for (auto& [inbox, ds] : by_store)
        post(inbox, [ds = std::move(ds), ok] {
            for (const auto& d : ds)
                if (d) d(ok ? Stored::kept : Stored::failed);
        });
    bool full = false;
    {
        std::lock_guard lock(mutex_);
        full = fd_ >= 0 && segments_[current_].bytes >= segment_bytes_;
        // deleting and compacting may give space back
        tidy_due_ = tidy_due_ || full || (!ok && !done.empty());
    }
    if (full) {
        ::close(fd_);
        fd_ = -1;
    }
}

// A batch that was not written: its rooms end where they did before it (a
// room it made is not there), and its "gone" lines wait for the next batch.
void DiskLog::undo(const std::vector<Piece>& pieces) {
    std::lock_guard lock(mutex_);
    for (const Piece& p : pieces) {
        const auto room = rooms_.find(p.code);
        if (room == rooms_.end()) continue;
        Room& r = room->second;
        if (p.grave) {
            unburied_.push_back(p.code);
            continue;
        }
        if (r.gone) continue;
        r.next_index = std::int64_t(p.first);
        if (r.next_index == 0 && r.bytes_in.empty()) {
            deadlines_.erase({r.until, p.code});
            rooms_.erase(room);
        }
    }
}

// Writes bytes at the end of the newest segment (begun if there is none)
// and flushes them to the disk. On a failure none of them stays: the
// segment is cut back to what it held, or, if even that fails, closed, and
// later lines go to a new one (on load a line written again in the place of
// one left behind counts, being the later).
bool DiskLog::write_flushed(const std::string& bytes) {
    if (fd_ < 0 && !open_segment()) return false;
    std::size_t held = 0;
    {
        std::lock_guard lock(mutex_);
        held = segments_[current_].bytes;
    }
    if (write_all(fd_, bytes.data(), bytes.size()) && ::fdatasync(fd_) == 0) return true;
    if (::ftruncate(fd_, static_cast<off_t>(held)) != 0 || ::fsync(fd_) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
    return false;
}

// A new segment, its first line on the disk.
bool DiskLog::open_segment() {
    const std::uint64_t number = last_number_ + 1;
    const std::filesystem::path path = segment_path(number);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    last_number_ = number;
    // The new name, too, must reach the disk before a line in it counts.
    if (!write_all(fd, kSegmentHeader.data(), kSegmentHeader.size()) || ::fdatasync(fd) != 0 ||
        ::fsync(dir_fd_) != 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        segments_[number].bytes = kSegmentHeader.size();
    }
    fd_ = fd;
    current_ = number;
    return true;
}

// The lines just kept in segment, each to its room, and to the stores that
// follow it but appended none of them. A room removed has no lines to keep;
// its "gone" line is needed while another segment holds its lines.
void DiskLog::count(std::uint64_t number, const std::vector<Piece>& pieces) {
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
            if (r.gone) continue;
            segment.live += p.bytes;
            r.lines.insert(r.lines.end(), p.lines.begin(), p.lines.end());
            if (const auto f = followers_.find(p.code); f != followers_.end())
                for (const Inbox& other : f->second)
                    if (other != p.from)
                        for (std::size_t i = 0; i < p.lines.size(); ++i)
                            post(other, [other, code = p.code, index = p.first + i,
                                         line = p.lines[i]]() mutable {
                                if (other->heard) other->heard(code, index, std::move(line));
                            });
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
void DiskLog::bury_if_done(std::map<std::string, Room>::iterator room) {
    const Room& r = room->second;
    if (!r.gone) return;
    for (const auto& [number, bytes] : r.bytes_in)
        if (number != r.grave || !r.grave_live) return;
    if (r.grave_live) segments_[r.grave].live -= r.grave_bytes;
    rooms_.erase(room);
}

// A segment deleted: its rooms no longer have lines there (the mutex held).
void DiskLog::forget_segment(std::uint64_t number) {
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
void DiskLog::delete_dead() {
    std::vector<std::uint64_t> dead;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [number, s] : segments_)
            if (s.live == 0 && (s.bytes > kSegmentHeader.size() || fd_ < 0 || number != current_))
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
void DiskLog::compact_sparse() {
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
bool DiskLog::compact(std::uint64_t number) {
    const std::string whole = read_file(segment_path(number));
    std::string_view text = whole;
    const bool checksummed = skip_header(text);
    std::string bytes;
    std::vector<Piece> pieces;
    {
        std::lock_guard lock(mutex_);
        each_line(text, [&](std::string_view line) {
            Record r;
            std::string code;
            std::int64_t index = 0;
            if (!read_record(line, checksummed, r)) {
                // Kept as it is while its room is: it tells the next load
                // that the room is damaged there.
                const auto room =
                    damaged_place(line, code, index) ? rooms_.find(code) : rooms_.end();
                if (room == rooms_.end() || room->second.gone) return;
                pieces.push_back({room->first, line.size() + 1});
                bytes += line;
                bytes += '\n';
                return;
            }
            const auto room = rooms_.find(std::string(r.code));
            if (room == rooms_.end()) return;
            const Room& kept = room->second;
            if (r.gone ? !(kept.grave == number && kept.grave_live) : kept.gone) return;
            // a line a failed write left where another is kept now
            if (!r.gone && std::size_t(r.index) < kept.lines.size() &&
                kept.lines[std::size_t(r.index)] != r.text)
                return;
            const std::size_t before = bytes.size();
            bytes += r.gone ? grave_line(r.code, r.seconds)
                            : record_line(r.code, r.index, r.seconds, r.keep, r.text);
            pieces.push_back({room->first, bytes.size() - before, r.gone});
        });
    }
    if (!bytes.empty()) {
        if (!write_flushed(bytes)) return false;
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
