// The rooms' journals on the disk: every room's lines go to one append-only
// log of a folder, shared by the hubs' stores (server/disk_store.h), and a
// line counts once it is on the disk. Lines are written in batches: one
// thread takes every line waiting at that moment, writes them with one write
// and one fdatasync, and only then reports them done (on each hub's thread,
// in the order they came). So the disk sees one flush per batch however many
// rooms have keys, and a key waits for at most the flush before its own.
//
// The log is a series of segments (rooms-NNNNNNNN.log), each begun by the
// line `quillmarsh-log 2` and then one line a record,
//     CODE INDEX SECONDS+KEEP TEXT #CHECKSUM
// (the room, the line's place in the room's journal, when it was kept and
// for how long the room is kept from then, the journal's line, and the
// CRC-32 of all that, server/checksum.h), or
//     CODE gone SECONDS #CHECKSUM
// for a room removed. A segment written before checksums has no first line
// and no checksums (and a line written before the keep was recorded has
// SECONDS alone); it is read as it is. A new segment is begun at each start
// and when the last one is full. A segment no kept room has lines in is
// deleted; one that is mostly lines of rooms gone has its kept rooms' lines
// copied to the newest segment, flushed, and is then deleted (a room's lines
// are put back in order by their INDEX; of two copies of one, the later
// counts). A room's "gone" line is kept while another segment still holds
// its lines, so a removed room never comes back. A line cut short by a crash
// was never acknowledged and is dropped on load.
//
// A damaged line (its checksum wrong or missing, or not a record) is left
// out, and the room it names (where its start can still be read), or a room
// with a line missing, is damaged: it is read up to its last good line, and
// takes no more lines; the other rooms of the segment are as they were.
//
// A batch that cannot be written (the disk is full) is cut off the segment
// again and fails: its rooms are as they were before it, and take lines
// again as soon as there is room on the disk.
//
// A room is removed when its keep has passed since its last line, as Redis
// expires a room; the rooms' lines are held in memory for reading.
#pragma once

#include <boost/asio/io_context.hpp>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/store.h"

namespace rooms {

// One hub's store, as the log sees it: where its completions and the lines
// it hears go, while it is there.
struct DiskInbox {
    std::mutex mutex;
    boost::asio::io_context* io = nullptr; // null once the store is gone
    Store::Heard heard;                    // called on io's thread
};

// One server process is the only writer of its folder.
class DiskLog {
  public:
    using Lines = Store::Lines;
    using Inbox = std::shared_ptr<DiskInbox>;

    // Reads every room kept in the folder; a damaged room is reported on
    // stderr (its lines stay kept, it is read up to its last good line).
    // Lines written before the keep was recorded keep
    // their room `keep_seconds_before` from when they were written.
    // segment_bytes: a segment this large is full (small in tests, to see
    // segments rolled, emptied and compacted).
    DiskLog(std::filesystem::path dir, std::size_t segment_bytes, std::int64_t keep_seconds_before);
    ~DiskLog();

    // Store's calls, from any thread; each completion is posted to `from`.
    void append(const Inbox& from, const std::string& code, std::size_t at, Lines lines,
                std::int64_t keep_seconds, std::function<void(Stored)> done);
    void read(const Inbox& from, const std::string& code, std::size_t from_index,
              std::function<void(std::optional<Store::Journal>)> done);
    void follow(const Inbox& from, const std::string& code);
    void forget(const Inbox& from, const std::string& code);
    void remove(const std::string& code);

  private:
    struct Room {
        std::int64_t next_index = 0; // counting lines being written
        Lines lines;                 // those on the disk, in order
        std::int64_t until = 0;      // removed once this has passed, seconds since 1970
        bool damaged = false;        // a line after `lines` could not be read: read-only
        std::map<std::uint64_t, std::size_t> bytes_in; // segment: bytes of this room's lines
        bool gone = false;           // removed; kept while its "gone" line is needed
        std::uint64_t grave = 0;     // the segment of its "gone" line, once written
        std::size_t grave_bytes = 0; // that line's length
        bool grave_live = false;     // counted live: another segment holds its lines
    };
    struct Segment {
        std::size_t bytes = 0;         // the file's length
        std::size_t live = 0;          // of which lines still needed
        std::set<std::string> rooms{}; // the rooms with lines in it
    };
    // One room's lines of a batch (or its "gone" line, or lines copied), for
    // the accounting once written.
    struct Piece {
        std::string code;
        std::size_t bytes;
        bool grave = false;
        Inbox from{}; // appended by this store: its lines, from index `first`
        std::size_t first = 0;
        Lines lines{};
    };
    // A completion, and the store it goes to.
    using Done = std::pair<Inbox, std::function<void(Stored)>>;

    void load(std::int64_t keep_seconds_before);
    void run();
    void flush(std::string& bytes, std::vector<Piece>& pieces, std::vector<Done>& done);
    void undo(const std::vector<Piece>& pieces);
    bool write_flushed(const std::string& bytes);
    bool open_segment();
    void count(std::uint64_t segment, const std::vector<Piece>& pieces);
    void forget_segment(std::uint64_t segment);
    void bury_if_done(std::map<std::string, Room>::iterator room);
    void remove_locked(const std::string& code);
    bool expiring() const;
    void expire_due();
    bool settle(const std::vector<std::string>& removed, std::string& bytes,
                std::vector<Piece>& pieces);
    void delete_dead();
    void compact_sparse();
    bool compact(std::uint64_t segment);
    std::filesystem::path segment_path(std::uint64_t number) const;
    void migrate_journals(std::map<std::string, std::map<std::int64_t, std::string>>& lines,
                          std::map<std::string, std::int64_t>& until, std::int64_t keep);
    void take_rooms(std::map<std::string, std::map<std::int64_t, std::string>>& lines,
                    std::map<std::string, std::int64_t>& until,
                    const std::map<std::string, std::set<std::int64_t>>& damaged,
                    std::int64_t keep_seconds_before);

    const std::filesystem::path dir_;
    const std::size_t segment_bytes_;
    int dir_fd_ = -1;

    // The writer's own (its thread alone, after load).
    int fd_ = -1;               // the newest segment, -1 before its first line
    std::uint64_t current_ = 0; // its number
    std::uint64_t last_number_ = 0;
    std::vector<std::string> unburied_; // rooms whose "gone" line could not be written yet

    // Shared with the hubs' threads.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool tidy_due_ = false;
    std::string pending_;
    std::vector<Piece> pending_pieces_;
    std::vector<Done> pending_done_;
    std::vector<std::string> pending_removed_;
    std::map<std::string, Room> rooms_;
    std::set<std::pair<std::int64_t, std::string>> deadlines_; // (until, code) of kept rooms
    std::map<std::string, std::set<Inbox>> followers_;
    std::map<std::uint64_t, Segment> segments_;
    std::thread thread_;
};

} // namespace rooms
