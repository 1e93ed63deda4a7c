/*
 * Turns room events and journal headers into lines of text and back. to_line and header_line write
 * words parted by single spaces; parse_line and parse_header split a line with words() and check
 * each word against its form and range before giving a result. The helpers keep no state between
 * calls, so each line is judged by itself: whether an event fits the room's course is not decided
 * here.
 */
#include "server/event.h"

#include <charconv>
#include <sstream>

#include "server/room.h"

namespace rooms {
namespace {

constexpr std::string_view kHeader = "quillmarsh-room 1";

// Splits on single spaces; an empty word (two spaces, a leading or trailing
// space) makes the line malformed.
std::optional<std::vector<std::string_view>> words(std::string_view line) {
    // The views point into the caller's line, so they are good only while its text lives. An empty
    // line yields one empty word and is refused too.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = line.find(' ', start);
        const std::string_view w =
            line.substr(start, space == std::string_view::npos ? space : space - start);
        if (w.empty()) return std::nullopt;
        out.push_back(w);
        if (space == std::string_view::npos) return out;
        start = space + 1;
    }
}

// Takes the whole word or fails: "007", "+7" and "7x" are refused. The range is checked after the
// value is stored, so "300" against 0 to 255 returns false but leaves 300 in out; callers must not
// use out after a failure.
bool number(std::string_view w, std::int64_t& out, std::int64_t lo, std::int64_t hi) {
    if (w.empty() || (w.size() > 1 && w[0] == '0')) return false;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
    return ec == std::errc() && end == w.data() + w.size() && out >= lo && out <= hi;
}

// A name in a line: its UTF-8 bytes in lower-case hex, "-" for none.
std::string name_word(const std::string& name) {
    // An empty word would make words() refuse the whole line, so no name needs a mark of its own.
    if (name.empty()) return "-";
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // Unsigned, because a negative char from a byte above 127 would index outside kHex. Byte 0xC3
    // becomes "c3".
    for (unsigned char c : name) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

// A name as the rules (room.h) take it from a device, and nothing else.
bool name_from_word(std::string_view w, std::string& name) {
    name.clear();
    if (w == "-") return true;
    // Two digits make a byte, so 160 digits allow at most 80 bytes of name.
    if (w.size() % 2 != 0 || w.size() > 160) return false;
    for (std::size_t i = 0; i < w.size(); i += 2) {
        int byte = 0;
        for (char c : w.substr(i, 2)) {
            // Upper-case digits give -1 and are refused. For "4a", byte goes from 4 to 4 * 16 + 10
            // = 74.
            const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (v < 0) return false;
            byte = byte * 16 + v;
        }
        name += static_cast<char>(byte);
    }
    return !name_problem(name);
}

bool digest_word(std::string_view w) {
    if (w.size() != 64) return false;
    for (char c : w)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

} // namespace

// The order of words here must match what parse_line expects; play, unlike join and seat, puts the
// seat before the device. Values are written unchecked, so one out of range gives a line that
// parse_line refuses.
std::string to_line(const Event& e) {
    std::ostringstream s;
    switch (e.type) {
    case Event::join:
        s << "join " << e.device << ' ' << e.seat;
        if (!e.name.empty()) s << ' ' << name_word(e.name);
        break;
    case Event::take_seat:
        s << "seat " << e.device << ' ' << e.seat;
        break;
    case Event::key:
        s << "key " << e.wait;
        for (int c : e.codes)
            s << ' ' << c;
        break;
    case Event::leave:
        s << "leave " << e.device;
        break;
    case Event::end:
        s << "end " << e.at;
        break;
    case Event::named:
        s << "name " << e.device << ' ' << name_word(e.name);
        break;
    case Event::host:
        s << "host " << e.device;
        break;
    case Event::play:
        s << "play " << e.seat << ' ' << e.device;
        break;
    case Event::back:
        s << "back " << e.seat;
        break;
    case Event::rematch:
        s << "rematch " << e.seed << ' ' << e.at;
        break;
    case Event::ask:
        s << "ask " << e.device;
        break;
    }
    return s.str();
}

// A line whose first word fits but whose other words fail falls through to the final nullopt, so a
// partly filled event is never returned.
std::optional<Event> parse_line(std::string_view line) {
    const auto w = words(line);
    if (!w || w->empty()) return std::nullopt;
    const auto& v = *w;
    Event e;
    std::int64_t n = 0;
    // Seat 0 passes only here; seat, play and back lines need at least 1.
    if (v[0] == "join" && (v.size() == 3 || v.size() == 4) && digest_word(v[1]) &&
        number(v[2], n, 0, kSeats) && (v.size() == 3 || name_from_word(v[3], e.name))) {
        e.type = Event::join;
        e.device = std::string(v[1]);
        e.seat = static_cast<int>(n);
        return e;
    }
    if (v[0] == "seat" && v.size() == 3 && digest_word(v[1]) && number(v[2], n, 1, kSeats)) {
        e.type = Event::take_seat;
        e.device = std::string(v[1]);
        e.seat = static_cast<int>(n);
        return e;
    }
    if (v[0] == "name" && v.size() == 3 && digest_word(v[1]) && name_from_word(v[2], e.name)) {
        e.type = Event::named;
        e.device = std::string(v[1]);
        return e;
    }
    if ((v[0] == "host" || v[0] == "ask") && v.size() == 2 && digest_word(v[1])) {
        e.type = v[0] == "host" ? Event::host : Event::ask;
        e.device = std::string(v[1]);
        return e;
    }
    if (v[0] == "play" && v.size() == 3 && number(v[1], n, 1, kSeats) && digest_word(v[2])) {
        e.type = Event::play;
        e.seat = static_cast<int>(n);
        e.device = std::string(v[2]);
        return e;
    }
    if (v[0] == "back" && v.size() == 2 && number(v[1], n, 1, kSeats)) {
        e.type = Event::back;
        e.seat = static_cast<int>(n);
        return e;
    }
    if (v[0] == "rematch" && v.size() == 3 && number(v[1], e.seed, 0, INT64_MAX) &&
        number(v[2], e.at, 1, INT64_MAX)) {
        e.type = Event::rematch;
        return e;
    }
    if (v[0] == "key" && (v.size() == 3 || v.size() == 4) && number(v[1], e.wait, 0, INT64_MAX)) {
        e.type = Event::key;
        for (std::size_t i = 2; i < v.size(); ++i) {
            if (!number(v[i], n, 0, 255)) return std::nullopt;
            e.codes.push_back(static_cast<int>(n));
        }
        const bool two = e.codes.size() == 2;
        // A single code must not be 0, and a pair must be 0 followed by a code that is not. So
        // "key 5 65" and "key 5 0 72" pass, while "key 5 0", "key 5 65 66" and "key 5 0 0" are
        // refused.
        if (two ? (e.codes[0] != 0 || e.codes[1] == 0) : e.codes[0] == 0) return std::nullopt;
        return e;
    }
    if (v[0] == "leave" && v.size() == 2 && digest_word(v[1])) {
        e.type = Event::leave;
        e.device = std::string(v[1]);
        return e;
    }
    if (v[0] == "end" && v.size() == 2 && number(v[1], e.at, 1, INT64_MAX)) {
        e.type = Event::end;
        return e;
    }
    return std::nullopt;
}

std::string header_line(std::int64_t seed, std::int64_t created) {
    return std::string(kHeader) + ' ' + std::to_string(seed) + ' ' + std::to_string(created);
}

bool parse_header(std::string_view line, std::int64_t& seed, std::int64_t& created) {
    // The space is checked apart from the prefix, so that "quillmarsh-room 10 5 7" is not taken
    // for kHeader. The size test comes before the index to keep it inside the line.
    if (line.substr(0, kHeader.size()) != kHeader || line.size() <= kHeader.size() ||
        line[kHeader.size()] != ' ')
        return false;
    const auto w = words(line.substr(kHeader.size() + 1));
    // On failure seed may already hold the first number, so both outputs count only when this
    // returns true.
    return w && w->size() == 2 && number((*w)[0], seed, 0, INT64_MAX) &&
           number((*w)[1], created, 0, INT64_MAX);
}

} // namespace rooms
