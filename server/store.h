// Where the rooms' journals are kept, behind the hubs: the disk's log
// (server/disk_store.h, the rooms of one server process) or Redis
// (server/redis_store.h, shared by several server processes). A room is a
// list of lines, its header first and then one event a line
// (server/event.h). Each hub has a store of its own (server/stores.h makes
// them); every call is made, and every completion comes back, on the hub's
// thread, never from within the call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace rooms {

// How an append ended.
enum class Stored {
    kept,   // the lines are kept (on the disk, or in Redis and its log)
    behind, // the room had more lines than the writer knew: nothing was kept
    failed, // they could not be kept now (the disk is full, Redis refused):
            // nothing was kept, and the room is as it was
};

class Store {
  public:
    using Lines = std::vector<std::string>;
    // A room's lines as read, from the index asked for up to its last good
    // line. Damaged: a line after those could not be read (its checksum is
    // wrong, or it is missing), and the room can only be shown as it was
    // up to there.
    struct Journal {
        Lines lines;
        bool damaged = false;
        bool operator==(const Journal&) const = default;
    };
    // A line another store appended to a room this one follows: the room,
    // the line's index (0 is the header) and the line.
    using Heard = std::function<void(const std::string& code, std::size_t index, std::string line)>;

    virtual ~Store() = default;

    // Appends lines to the room if it holds exactly `at` lines now (0 makes
    // it), to be kept at least `keep_seconds` from now and then removed
    // unless something else happens in it.
    virtual void append(const std::string& code, std::size_t at, Lines lines,
                        std::int64_t keep_seconds, std::function<void(Stored)> done) = 0;

    // The room's lines from index `from` on; nullopt when there is no such
    // room (never was, or removed).
    virtual void read(const std::string& code, std::size_t from,
                      std::function<void(std::optional<Journal>)> done) = 0;

    // A room the hub does not hold: follows it, and gives its whole journal
    // (nullopt: no such room). No line falls between the two.
    virtual void open(const std::string& code,
                      std::function<void(std::optional<Journal>)> done) = 0;

    // A room the hub makes: the lines other stores append to it go to heard.
    virtual void follow(const std::string& code) = 0;

    // The hub lets go of a room: its lines no longer go to heard.
    virtual void forget(const std::string& code) = 0;

    // Removes the room for every store, and forgets it.
    virtual void remove(const std::string& code) = 0;

    void on_heard(Heard heard) { heard_ = std::move(heard); }

  protected:
    Heard heard_;
};

// Makes each hub's store, its completions on that hub's io_context.
class Stores {
  public:
    virtual ~Stores() = default;
    virtual std::unique_ptr<Store> make(boost::asio::io_context& hub) = 0;
};

} // namespace rooms
