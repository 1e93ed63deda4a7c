// Where the rooms' events are kept, behind the hub: the embedded disk
// journals (server/disk_store.h, one server process) or Redis
// (server/redis_store.h, several server processes serving the same rooms).
// A room is a list of lines, its header first and then one event a line
// (server/room.h). Every call is made, and every completion comes back, on
// the hub's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rooms {

struct StoredRoom {
    std::string code;
    std::vector<std::string> lines; // header first
    std::int64_t modified = 0;      // the room's last change, seconds since 1970
};

// How an append ended.
enum class Stored {
    kept,   // the lines are kept (on the disk, or in Redis and its log)
    behind, // the room had more lines than the writer knew: nothing was kept
    failed, // they could not be kept
};

class Store {
  public:
    using Lines = std::vector<std::string>;
    // A line another server process appended: the room, the line's index
    // (0 is the header) and the line.
    using Heard = std::function<void(const std::string& code, std::size_t index, std::string line)>;

    virtual ~Store() = default;

    // True when other server processes may append to the same rooms: the
    // hub then reads a room it does not hold when a device asks for it, and
    // forgets rooms nobody here watches.
    virtual bool shared() const = 0;

    // The rooms the hub starts with (every journal on the disk; none from
    // Redis, where a room is read when a device asks for it).
    virtual std::vector<StoredRoom> load() = 0;

    // Appends lines to the room if it holds exactly `at` lines now (0 makes
    // it), to be kept at least `keep_seconds` from now and then removed
    // unless something else happens in it.
    virtual void append(const std::string& code, std::size_t at, Lines lines,
                        std::int64_t keep_seconds, std::function<void(Stored)> done) = 0;

    // The room's lines from index `from` on; nullopt when there is no such
    // room (never was, or expired).
    virtual void read(const std::string& code, std::size_t from,
                      std::function<void(std::optional<Lines>)> done) = 0;

    // A room the hub does not hold: its whole journal, and from then on the
    // lines others append to it go to `heard` (nullopt: no such room).
    virtual void open(const std::string& code,
                      std::function<void(std::optional<StoredRoom>)> done) = 0;

    // A room the hub makes: the lines others append to it go to `heard`.
    virtual void follow(const std::string& code) = 0;

    // The hub lets go of a room: its lines no longer go to `heard`.
    virtual void forget(const std::string& code) = 0;

    // Removes the room for every server process.
    virtual void remove(const std::string& code) = 0;

    void on_heard(Heard heard) { heard_ = std::move(heard); }

  protected:
    Heard heard_;
};

} // namespace rooms
