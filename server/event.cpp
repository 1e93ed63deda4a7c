#include "server/event.h"

#include <charconv>
#include <sstream>

namespace rooms {
namespace {

constexpr std::string_view kHeader = "quillmarsh-room 1";

// Splits on single spaces; an empty word (two spaces, a leading or trailing
// space) makes the line malformed.
std::optional<std::vector<std::string_view>> words(std::string_view line) {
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

bool number(std::string_view w, std::int64_t& out, std::int64_t lo, std::int64_t hi) {
    if (w.empty() || (w.size() > 1 && w[0] == '0')) return false;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
    return ec == std::errc() && end == w.data() + w.size() && out >= lo && out <= hi;
}

bool digest_word(std::string_view w) {
    if (w.size() != 64) return false;
    for (char c : w)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

} // namespace

std::string to_line(const Event& e) {
    std::ostringstream s;
    switch (e.type) {
    case Event::join:
        s << "join " << e.device << ' ' << e.seat;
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
    }
    return s.str();
}

std::optional<Event> parse_line(std::string_view line) {
    const auto w = words(line);
    if (!w || w->empty()) return std::nullopt;
    const auto& v = *w;
    Event e;
    std::int64_t n = 0;
    if ((v[0] == "join" || v[0] == "seat") && v.size() == 3 && digest_word(v[1]) &&
        number(v[2], n, v[0] == "join" ? 0 : 1, kSeats)) {
        e.type = v[0] == "join" ? Event::join : Event::take_seat;
        e.device = std::string(v[1]);
        e.seat = static_cast<int>(n);
        return e;
    }
    if (v[0] == "key" && (v.size() == 3 || v.size() == 4) && number(v[1], e.wait, 0, INT64_MAX)) {
        e.type = Event::key;
        for (std::size_t i = 2; i < v.size(); ++i) {
            if (!number(v[i], n, 0, 255)) return std::nullopt;
            e.codes.push_back(static_cast<int>(n));
        }
        const bool two = e.codes.size() == 2;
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
    if (line.substr(0, kHeader.size()) != kHeader || line.size() <= kHeader.size() ||
        line[kHeader.size()] != ' ')
        return false;
    const auto w = words(line.substr(kHeader.size() + 1));
    return w && w->size() == 2 && number((*w)[0], seed, 0, INT64_MAX) &&
           number((*w)[1], created, 0, INT64_MAX);
}

} // namespace rooms
