// The embedded store: every room's journal lines go to one append-only log,
// and a line counts once it is on the disk. Lines are written in batches: one
// thread takes every line waiting at that moment, writes them with one write
// and one fdatasync, and only then reports them done (on the server's thread,
// in the order they came). So the disk sees one flush per batch however many
// rooms have keys, and a key waits for at most the flush before its own.
//
// The log is a series of segments (rooms-NNNNNNNN.log), each line
//     CODE INDEX SECONDS TEXT
// (the room, the line's place in the room's journal, when it was kept, the
// journal's line), or  CODE gone SECONDS  for a room removed. A new segment
// is begun at each start and when the last one is full. A segment no kept
// room has lines in is deleted; one that is mostly lines of rooms gone has
// its kept rooms' lines copied to the newest segment, flushed, and is then
// deleted (a room's lines are put back in order by their INDEX, and a copy
// that is there twice counts once). A room's "gone" line is kept while
// another segment still holds its lines, so a removed room never comes back.
// A line cut short by a crash was never acknowledged and is dropped on load.
#pragma once

#include <boost/asio/io_context.hpp>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/store.h"

namespace rooms {

// One server process is the only writer of its folder: it holds every room
// from the start, so an append is never behind and there is nothing to hear.
class DiskStore : public Store {
  public:
    // segment_bytes: a segment this large is full (small in tests, to see
    // segments rolled, emptied and compacted).
    DiskStore(boost::asio::io_context& io, std::filesystem::path dir,
              std::size_t segment_bytes = 8 << 20);
    ~DiskStore() override;

    bool shared() const override { return false; }

    // Every room kept in the folder; a room whose lines are not all there is
    // reported on stderr and left alone (its lines stay kept). Call once,
    // before the first append.
    std::vector<StoredRoom> load() override;

    // Appends lines (each without its line break) to the room's journal,
    // and calls done on the server's thread once they are on the disk (or
    // could not be written).
    void append(const std::string& code, std::size_t at, Lines lines, std::int64_t keep_seconds,
                std::function<void(Stored)> done) override;
    // The same, with done called on `reply_on`'s thread: each of several
    // hubs (server/hubs.h) appends from its own thread and hears back there.
    // Safe to call from any thread, as is remove.
    void append_to(boost::asio::io_context& reply_on, const std::string& code, std::size_t at,
                   Lines lines, std::int64_t keep_seconds, std::function<void(Stored)> done);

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

    // Removes the room: its lines go with the segments that hold them.
    void remove(const std::string& code) override;

  private:
    struct Room {
        std::int64_t next_index = 0;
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
    // One room's lines of a batch (or its "gone" line), for the accounting
    // once written.
    struct Piece {
        std::string code;
        std::size_t bytes;
        bool grave = false;
    };

    // A completion, and the thread it is called on.
    using Done = std::pair<boost::asio::io_context*, std::function<void(Stored)>>;

    void run();
    void flush(std::string& bytes, std::vector<Piece>& pieces, std::vector<Done>& done);
    bool open_segment();
    bool write_out(const std::string& bytes);
    void count(std::uint64_t segment, const std::vector<Piece>& pieces);
    void forget_segment(std::uint64_t segment);
    void bury_if_done(std::map<std::string, Room>::iterator room);
    bool settle(const std::vector<std::string>& removed, std::string& bytes,
                std::vector<Piece>& pieces);
    void delete_dead();
    void compact_sparse();
    bool compact(std::uint64_t segment);
    std::filesystem::path segment_path(std::uint64_t number) const;
    void migrate_journals(std::map<std::string, std::map<std::int64_t, std::string>>& lines,
                          std::map<std::string, std::int64_t>& modified);

    boost::asio::io_context& io_;
    const std::filesystem::path dir_;
    const std::size_t segment_bytes_;
    int dir_fd_ = -1;

    // The writer's own (its thread alone, after load).
    int fd_ = -1;               // the newest segment, -1 before its first line
    std::uint64_t current_ = 0; // its number
    std::uint64_t last_number_ = 0;

    // Shared with the server's thread.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool tidy_due_ = false;
    std::string pending_;
    std::vector<Piece> pending_pieces_;
    std::vector<Done> pending_done_;
    std::vector<std::string> pending_removed_;
    std::map<std::string, Room> rooms_;
    std::map<std::uint64_t, Segment> segments_;
    std::thread thread_;
};

} // namespace rooms
