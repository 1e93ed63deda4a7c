// The record's two forms, text and link, and the one set of rules both are
// held to. Parsing never trusts a length or a number it has not checked:
// anything this game could not have written is refused with the reason.
#include "platform/record/record.h"

#include <charconv>
#include <limits>

namespace pc {
namespace {

using quill::KeyWait;

constexpr std::string_view kMagic = "quillmarsh record ";
// More than any game can read: a record this long is not one of ours.
constexpr std::size_t kMaxCodes = 1u << 20;
constexpr std::size_t kMaxWaits = 1u << 19;

ParsedRecord refuse(Refusal why, std::string message) {
    return {std::nullopt, why, std::move(message)};
}

ParsedRecord bad(const std::string& what) {
    return refuse(Refusal::bad, "This record is damaged: " + what + ".");
}

ParsedRecord truncated() {
    return refuse(Refusal::truncated, "This record is cut short: its end is missing.");
}

ParsedRecord foreign() {
    return refuse(Refusal::foreign, "This is not a Quillmarsh Race record.");
}

ParsedRecord too_long() {
    return bad("it is longer than any game's record (" + std::to_string(kMaxRecordBytes) +
               " bytes at most)");
}

ParsedRecord newer(std::int64_t version) {
    return refuse(Refusal::newer,
                  "This record was made by a newer Quillmarsh Race (record version " +
                      std::to_string(version) + "); this one reads version " +
                      std::to_string(kRecordVersion) + ".");
}

ParsedRecord checked(Record record) {
    if (const std::string fault = record_fault(record); !fault.empty()) return bad(fault);
    return {std::move(record), Refusal::none, ""};
}

bool is_player_count(int code) {
    return code >= '2' && code <= '4';
}

bool board_kind(KeyWait kind) {
    return kind >= KeyWait::roll && kind <= quill::kLastKeyWait;
}

// A wait the game leaves at its first non-zero code: zeros, then at most one
// other code, which must be there unless the game still stands at it.
std::string answer_fault(const RecordedWait& w, bool last) {
    for (std::size_t i = 0; i + 1 < w.codes.size(); ++i)
        if (w.codes[i] != 0) return "a key read after the wait was answered";
    if (!last && (w.codes.empty() || w.codes.back() == 0)) return "a wait left without its key";
    return "";
}

// The title reads keys until a player count, its answer and last code; the
// players are known from then on, before the instructions are read.
std::string title_fault(const Record& r) {
    const RecordedWait& title = r.waits[0];
    if (title.kind != KeyWait::title || title.player != 0) return "it does not start at the title";
    for (std::size_t i = 0; i + 1 < title.codes.size(); ++i)
        if (is_player_count(title.codes[i])) return "a key read after the title was answered";
    const bool answered = !title.codes.empty() && is_player_count(title.codes.back());
    if (!answered && r.waits.size() == 1)
        return r.players == 0 ? "" : "players counted before the title was answered";
    if (!answered || title.codes.back() != '0' + r.players)
        return "the player count is not the title's answer";
    return "";
}

// The dice are seeded once the instructions are answered, before the first
// roll is read.
std::string seed_fault(const Record& r) {
    const bool board = r.waits.size() > 2;
    const bool instructions_answered =
        r.waits.size() == 2 && !r.waits[1].codes.empty() && r.waits[1].codes.back() != 0;
    if (board && !r.seed) return "no seed for the board";
    if (r.seed && !board && !instructions_answered) return "a seed before the board";
    return "";
}

// ---- text ---------------------------------------------------------------------------

// The lines of a text, each without its line end; the last one has none
// when the text does not end in one. Where CR LF is allowed, a text whose
// first line ends so (one converted on its way, as mail and some editors
// do) must end every line so; otherwise a CR is a character of its line.
class Lines {
  public:
    Lines(std::string_view text, bool crlf_allowed) : text_(text), crlf_allowed_(crlf_allowed) {}
    // false at the end; mixed is set when a line ends otherwise than the first
    bool next(std::string_view& line, bool& complete, bool& mixed) {
        if (at_ >= text_.size()) return false;
        const std::size_t end = text_.find('\n', at_);
        complete = end != std::string_view::npos;
        line = text_.substr(at_, (complete ? end : text_.size()) - at_);
        at_ = complete ? end + 1 : text_.size();
        const bool cr = complete && line.ends_with('\r');
        if (++number_ == 1) crlf_ = cr && crlf_allowed_;
        mixed = crlf_ && complete && !cr;
        if (crlf_ && cr) line.remove_suffix(1);
        return true;
    }
    int number() const { return number_; }

  private:
    std::string_view text_;
    bool crlf_allowed_;
    std::size_t at_ = 0;
    int number_ = 0;
    bool crlf_ = false;
};

// A decimal number as the writer writes it: no sign but a leading minus, no
// leading zeros, no blanks.
bool number(std::string_view word, std::int64_t& value) {
    if (word.empty() || word.size() > 20) return false;
    const std::size_t digits = word[0] == '-' ? 1 : 0;
    if (word.size() == digits || (word[digits] == '0' && word.size() > digits + 1)) return false;
    if (word == "-0") return false;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc{} && end == word.data() + word.size();
}

// The same within an int's range (one reader of numbers: the web program
// carries the code once).
bool number(std::string_view word, int& value) {
    std::int64_t wide = 0;
    if (!number(word, wide) || wide < std::numeric_limits<int>::min() ||
        wide > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(wide);
    return true;
}

// Splits at single spaces; empty words (two spaces, a leading or trailing
// one) are refused by the callers' number and name checks.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t space = line.find(' ', at);
        out.push_back(line.substr(at, space == std::string_view::npos ? space : space - at));
        if (space == std::string_view::npos) return out;
        at = space + 1;
    }
}

bool parse_wait(const std::vector<std::string_view>& w, RecordedWait& wait, std::size_t& codes) {
    if (w.size() < 3) return false;
    wait.kind = quill::kind_named(w[1]);
    if (wait.kind == KeyWait::none || !number(w[2], wait.player)) return false;
    for (std::size_t i = 3; i < w.size(); ++i) {
        int code = 0;
        if (!number(w[i], code) || code < 0 || code > 255 || ++codes > kMaxCodes) return false;
        wait.codes.push_back(static_cast<std::uint8_t>(code));
    }
    return true;
}

bool parse_hex(std::string_view text, Sha256& sum) {
    if (text.size() != 64) return false;
    for (std::size_t i = 0; i < 32; ++i) {
        unsigned value = 0;
        for (const char c : text.substr(2 * i, 2)) {
            const bool digit = c >= '0' && c <= '9', letter = c >= 'a' && c <= 'f';
            if (!digit && !letter) return false;
            value = value * 16 + static_cast<unsigned>(digit ? c - '0' : c - 'a' + 10);
        }
        sum[i] = static_cast<std::uint8_t>(value);
    }
    return true;
}

// ---- link -----------------------------------------------------------------------------

constexpr std::uint8_t kLinkMagic[2] = {'q', 'm'};
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

void put_varint(std::string& out, std::uint64_t v) {
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

class Bytes {
  public:
    explicit Bytes(std::string_view b) : b_(b) {}
    bool byte(std::uint8_t& v) {
        if (at_ >= b_.size()) return false;
        v = static_cast<std::uint8_t>(b_[at_++]);
        return true;
    }
    // false when the bytes end first; overlong sets `bad`
    bool varint(std::uint64_t& v, bool& overlong) {
        v = 0;
        for (int shift = 0;; shift += 7) {
            std::uint8_t b = 0;
            if (!byte(b)) return false;
            if (shift == 63 && b > 1) overlong = true;
            if (shift > 63) overlong = true;
            if (overlong) return true;
            v |= std::uint64_t{b & 0x7Fu} << shift;
            if (!(b & 0x80)) {
                if (b == 0 && shift > 0) overlong = true; // not the shortest form
                return true;
            }
        }
    }
    std::size_t left() const { return b_.size() - at_; }

  private:
    std::string_view b_;
    std::size_t at_ = 0;
};

std::string base64url(const std::string& bytes) {
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (const char c : bytes) {
        acc = acc << 8 | static_cast<std::uint8_t>(c);
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += kBase64[(acc >> bits) & 63];
        }
    }
    if (bits > 0) out += kBase64[(acc << (6 - bits)) & 63];
    return out;
}

// Bytes of an unpadded base64url text, false on any other character. Bits
// short of a byte are dropped: a link cut short reads as a record cut short.
bool from_base64url(std::string_view text, std::string& out) {
    std::uint32_t acc = 0;
    int bits = 0;
    for (const char c : text) {
        int v = -1;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        if (c >= '0' && c <= '9') v = c - '0' + 52;
        if (c == '-') v = 62;
        if (c == '_') v = 63;
        if (v < 0) return false;
        acc = (acc << 6 | static_cast<std::uint32_t>(v)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return true;
}

// Where a shared link's payload starts in a text that holds one: after
// "#replay=", or else at its first word (past an opening angle bracket).
std::size_t payload_start(std::string_view text) {
    if (const std::size_t at = text.find("#replay="); at != std::string_view::npos) return at + 8;
    std::size_t at = text.find_first_not_of(" \t\r\n");
    if (at == std::string_view::npos) return text.size();
    return text[at] == '<' ? at + 1 : at;
}

bool base64url_character(char c) {
    return c != '\0' && std::string_view(kBase64).find(c) != std::string_view::npos;
}

} // namespace

std::size_t Record::code_count() const {
    std::size_t n = 0;
    for (const RecordedWait& w : waits)
        n += w.codes.size();
    return n;
}

std::string record_fault(const Record& r) {
    if (r.waits.empty()) return "it has no key wait";
    if (r.waits.size() > 1 && (r.players < 2 || r.players > 4))
        return "the player count is not 2, 3 or 4";
    if (const std::string fault = title_fault(r); !fault.empty()) return fault;
    if (r.waits.size() > 1) {
        if (r.waits[1].kind != KeyWait::instructions || r.waits[1].player != 0)
            return "the instructions do not follow the title";
    }
    if (const std::string fault = seed_fault(r); !fault.empty()) return fault;
    for (std::size_t i = 1; i < r.waits.size(); ++i) {
        const RecordedWait& w = r.waits[i];
        if (i >= 2 && (!board_kind(w.kind) || w.player < 1 || w.player > r.players))
            return "wait " + std::to_string(i) + " is not a wait of the board";
        if (std::string fault = answer_fault(w, i + 1 == r.waits.size()); !fault.empty())
            return "wait " + std::to_string(i) + ": " + fault;
    }
    return "";
}

std::string record_text(const Record& r) {
    std::string text = std::string(kMagic) + std::to_string(kRecordVersion) + "\n";
    text += "seed " + (r.seed ? std::to_string(*r.seed) : std::string("none")) + "\n";
    text += "players " + (r.players ? std::to_string(r.players) : std::string("none")) + "\n";
    for (const RecordedWait& w : r.waits) {
        text += "wait " + std::string(quill::kind_name(w.kind)) + ' ' + std::to_string(w.player);
        for (const std::uint8_t code : w.codes)
            text += ' ' + std::to_string(code);
        text += '\n';
    }
    return text + "screen " + hex(r.screen) + "\nend\n";
}

namespace {

ParsedRecord parse_text(std::string_view text, bool crlf_allowed) {
    // The name first: a foreign file is told as such, whatever follows.
    const std::string_view head = text.substr(0, kMagic.size());
    if (head != kMagic.substr(0, head.size())) return foreign();
    if (head.size() < kMagic.size()) return truncated();
    if (text.size() > kMaxRecordBytes) return too_long();
    Lines lines(text, crlf_allowed);
    std::string_view line;
    bool complete = false, mixed = false;
    lines.next(line, complete, mixed);
    if (!complete) return truncated();
    std::int64_t version = 0;
    if (!number(line.substr(kMagic.size()), version) || version < 1)
        return bad("line 1 names no version");
    if (version > kRecordVersion) return newer(version);

    Record r;
    enum { seed, players, waits, end, done } expect = seed;
    std::size_t codes = 0;
    while (lines.next(line, complete, mixed)) {
        if (!complete) return truncated(); // a line cut short, whatever it holds
        const std::string at = "line " + std::to_string(lines.number());
        if (mixed) return bad(at + " ends in a line feed alone, the lines before it in CR LF");
        if (expect == done) return bad(at + " follows the end");
        const std::vector<std::string_view> w = words(line);
        if (expect == seed) {
            std::int64_t value = 0;
            if (w.size() != 2 || w[0] != "seed") return bad(at + " is not the seed");
            if (w[1] != "none" && !number(w[1], value)) return bad(at + " is not the seed");
            if (w[1] != "none") r.seed = value;
            expect = players;
        } else if (expect == players) {
            if (w.size() != 2 || w[0] != "players") return bad(at + " is not the player count");
            if (w[1] != "none" && (!number(w[1], r.players) || r.players == 0))
                return bad(at + " is not the player count");
            expect = waits;
        } else if (expect == waits && w[0] == "wait") {
            RecordedWait wait;
            if (!parse_wait(w, wait, codes) || r.waits.size() >= kMaxWaits)
                return bad(at + " is not a key wait");
            r.waits.push_back(std::move(wait));
        } else if (expect == waits) {
            if (w.size() != 2 || w[0] != "screen" || !parse_hex(w[1], r.screen))
                return bad(at + " is neither a key wait nor the screen's digest");
            expect = end;
        } else {
            if (line != "end") return bad(at + " is not the end");
            expect = done;
        }
    }
    if (expect != done) return truncated();
    return checked(std::move(r));
}

} // namespace

// A journal's text is as the writer writes it, with line feeds alone.
ParsedRecord parse_record(std::string_view text) {
    return parse_text(text, false);
}

// Bytes: "qm", the version, a flags byte (1: there is a seed), the seed
// (zig-zag varint), the players, the count of waits, each wait as one byte
// (kind << 4 | player << 1 | 1 when it read exactly one code) then that code,
// or a varint count and the codes, and last the 32 bytes of the digest.
std::string record_link(const Record& r) {
    std::string b(reinterpret_cast<const char*>(kLinkMagic), 2);
    b += static_cast<char>(kRecordVersion);
    b += static_cast<char>(r.seed ? 1 : 0);
    if (r.seed) {
        const auto s = static_cast<std::uint64_t>(*r.seed);
        put_varint(b, (s << 1) ^ (*r.seed < 0 ? ~std::uint64_t{0} : 0));
    }
    b += static_cast<char>(r.players);
    put_varint(b, r.waits.size());
    for (const RecordedWait& w : r.waits) {
        const bool single = w.codes.size() == 1;
        b +=
            static_cast<char>((static_cast<int>(w.kind) << 4) | (w.player << 1) | (single ? 1 : 0));
        if (!single) put_varint(b, w.codes.size());
        b.append(w.codes.begin(), w.codes.end());
    }
    b.append(r.screen.begin(), r.screen.end());
    return base64url(b);
}

ParsedRecord parse_record_link(std::string_view link) {
    if (link.size() > kMaxRecordBytes) return too_long();
    std::string raw;
    if (!from_base64url(link, raw)) return bad("the link has characters no record link has");
    Bytes in(raw);
    std::uint8_t magic[2] = {}, version = 0, flags = 0, players = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        if (!in.byte(magic[i]))
            return i == 0 || magic[0] == kLinkMagic[0] ? truncated() : foreign();
        if (magic[i] != kLinkMagic[i]) return foreign();
    }
    if (!in.byte(version)) return truncated();
    if (version == 0) return bad("the link names no version");
    if (version > kRecordVersion) return newer(version);
    Record r;
    bool overlong = false;
    if (!in.byte(flags)) return truncated();
    if (flags > 1) return bad("unknown flags");
    if (flags == 1) {
        std::uint64_t zz = 0;
        if (!in.varint(zz, overlong)) return truncated();
        if (overlong) return bad("the seed is too long");
        r.seed = static_cast<std::int64_t>(zz >> 1) ^ -static_cast<std::int64_t>(zz & 1);
    }
    if (!in.byte(players)) return truncated();
    r.players = players;
    std::uint64_t count = 0;
    if (!in.varint(count, overlong)) return truncated();
    if (overlong || count > kMaxWaits) return bad("too many key waits");
    std::size_t codes = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint8_t head = 0;
        if (!in.byte(head)) return truncated();
        RecordedWait w;
        w.kind = static_cast<KeyWait>(head >> 4);
        w.player = (head >> 1) & 7;
        if (w.kind == KeyWait::none || head >> 4 > static_cast<int>(quill::kLastKeyWait))
            return bad("wait " + std::to_string(i) + " is of no known kind");
        std::uint64_t n = 1;
        if (!(head & 1)) {
            if (!in.varint(n, overlong)) return truncated();
            if (overlong || n == 1) return bad("wait " + std::to_string(i) + " is miscounted");
        }
        if (n > kMaxCodes - codes) return bad("too many key codes");
        codes += n;
        if (n > in.left()) return truncated();
        w.codes.resize(n);
        for (std::uint8_t& c : w.codes)
            in.byte(c);
        r.waits.push_back(std::move(w));
    }
    if (in.left() < r.screen.size()) return truncated();
    for (std::uint8_t& byte : r.screen)
        in.byte(byte);
    if (in.left() > 0) return bad("bytes follow the end");
    return checked(std::move(r));
}

ParsedRecord parse_shared_record(std::string_view text) {
    if (text.size() > kMaxRecordBytes) return too_long();
    ParsedRecord p = parse_text(text, true);
    if (p.refusal != Refusal::foreign) return p;
    const std::size_t start = payload_start(text);
    std::size_t end = start;
    while (end < text.size() && base64url_character(text[end]))
        ++end;
    if (end == start) return p;
    ParsedRecord link = parse_record_link(text.substr(start, end - start));
    return link.refusal == Refusal::foreign ? p : link;
}

} // namespace pc
