// A room's journal in its store, kept in order: an event is appended only
// where the journal ends as this server has seen it. Where the store is
// shared and another server appended first, nothing is kept: the lines this
// one missed are read from the store and applied, and the request is taken
// again as if it had come after. Lines others append are heard as they
// come, and applied in order (a gap is read from the store).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/event.h"
#include "server/store.h"

namespace rooms {

// Why a room cannot be held here any longer.
enum class Loss {
    expired, // the store has it no more
    damaged, // its next line in the store is damaged
    reread,  // the store holds less than was seen here: read it afresh
};

class RoomJournal {
  public:
    struct Listener {
        std::function<void(const Event&)> applied; // the room's next event, whoever stored it
        std::function<void(Loss)> lost;            // the room cannot be kept here: let go of it
        std::function<void()> settled;             // nothing is pending: the next request may go
    };

    // A room the store holds `lines` of, the header too, all applied.
    RoomJournal(Store& store, std::string code, std::size_t lines, Listener listener);

    // Appending, or reading what was missed: the next request waits.
    bool busy() const { return busy_; }

    // Makes the room: its header and first event, at line 0. done(kept)
    // comes once the event is applied; done(behind) when the code is
    // another room's.
    void make(const std::string& header, const Event& first, std::int64_t keep_seconds,
              std::function<void(Stored)> done);
    // Appends the event. done(kept) comes once it is applied, done(behind)
    // before the missed lines are, done(failed) with the room as it was.
    void append(const Event& event, std::int64_t keep_seconds, std::function<void(Stored)> done);

    // A line another server appended.
    void heard(std::size_t index, std::string line);

  private:
    void catch_up();
    bool take(std::string_view line);
    void settle();
    void lose(Loss why);

    Store& store_;
    std::string code_;
    Listener listener_;
    std::size_t lines_; // the lines applied here, the header too
    std::size_t heard_; // the lines the store is known to hold
    bool busy_ = false;
    // Expires with the journal: a store's completion after it finds nothing to do.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace rooms
