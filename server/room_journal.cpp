#include "server/room_journal.h"

#include <algorithm>
#include <iostream>

namespace rooms {

RoomJournal::RoomJournal(Store& store, std::string code, std::size_t lines, Listener listener)
    : store_(store), code_(std::move(code)), listener_(std::move(listener)), lines_(lines),
      heard_(lines) {}

void RoomJournal::make(const std::string& header, const Event& first, std::int64_t keep_seconds,
                       std::function<void(Stored)> done) {
    busy_ = true;
    store_.append(
        code_, 0, {header, to_line(first)}, keep_seconds,
        [this, alive = std::weak_ptr(alive_), first, done = std::move(done)](Stored result) {
            if (alive.expired()) return;
            busy_ = false;
            if (result != Stored::kept) return done(result);
            lines_ = heard_ = std::max<std::size_t>(heard_, 2);
            listener_.applied(first);
            done(result);
            if (!alive.expired()) settle();
        });
}

void RoomJournal::append(const Event& event, std::int64_t keep_seconds,
                         std::function<void(Stored)> done) {
    busy_ = true;
    store_.append(
        code_, lines_, {to_line(event)}, keep_seconds,
        [this, alive = std::weak_ptr(alive_), event, done = std::move(done)](Stored result) {
            if (alive.expired()) return;
            busy_ = false;
            if (result == Stored::behind) {
                heard_ = std::max(heard_, lines_ + 1);
            } else if (result == Stored::kept) {
                ++lines_;
                heard_ = std::max(heard_, lines_);
                listener_.applied(event);
            }
            done(result);
            if (!alive.expired()) settle();
        });
}

// Taken at once when it is the next line; while the room waits for the
// store, or after a gap, read from the store.
void RoomJournal::heard(std::size_t index, std::string line) {
    if (index < lines_) return; // this server's own, or read already
    heard_ = std::max(heard_, index + 1);
    if (busy_) return; // settled once the store answers
    if (index > lines_) return catch_up();
    if (take(line)) settle();
}

void RoomJournal::catch_up() {
    busy_ = true;
    store_.read(code_, lines_,
                [this, alive = std::weak_ptr(alive_)](std::optional<Store::Journal> journal) {
                    if (alive.expired()) return;
                    busy_ = false;
                    if (!journal) return lose(Loss::expired);
                    for (const std::string& line : journal->lines)
                        if (!take(line)) return;
                    if (journal->damaged) return lose(Loss::damaged);
                    if (journal->lines.empty()) { // the store lost lines this server has seen
                        std::cerr << "quillmarsh-server: " << code_
                                  << ": the store holds fewer lines than " << lines_
                                  << "; the room is read again\n";
                        return lose(Loss::reread);
                    }
                    settle();
                });
}

// Applies the room's next line; false when it is not an event (the room is
// then lost).
bool RoomJournal::take(std::string_view line) {
    const auto event = parse_line(line);
    if (!event) {
        std::cerr << "quillmarsh-server: " << code_ << ": line " << lines_ + 1
                  << " is not an event; the room is damaged there\n";
        lose(Loss::damaged);
        return false;
    }
    ++lines_;
    heard_ = std::max(heard_, lines_);
    listener_.applied(*event);
    return true;
}

// The listener lets go of the room, and of this journal with it.
void RoomJournal::lose(Loss why) {
    const auto lost = listener_.lost;
    lost(why);
}

void RoomJournal::settle() {
    if (heard_ > lines_)
        catch_up();
    else
        listener_.settled();
}

} // namespace rooms
