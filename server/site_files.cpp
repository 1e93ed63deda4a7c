/*
 * Takes a request from its target to an open descriptor: the target is decoded and resolved to a
 * real file under the root, then that file or a compressed copy beside it is opened according to
 * Accept-Encoding. The size, time and ETag come from the opened descriptor, and the conditional
 * headers are compared with them. The functions keep no state between calls; the one resource
 * handed out is the descriptor, which the caller must close.
 */
#include "server/site_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "server/text.h"

namespace rooms {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of a request target, percent-decoded; false when it cannot be.
bool decoded_path(std::string_view target, std::string& out) {
    // The query is cut off before decoding, so an encoded "%3F" stays part of the file's name.
    target = target.substr(0, target.find_first_of("?#"));
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] != '%') {
            out += target[i];
            continue;
        }
        // Both digits must be there: a target ending in "%4" is refused.
        if (i + 2 >= target.size()) return false;
        const int hi = hex_value(target[i + 1]), lo = hex_value(target[i + 2]);
        if (hi < 0 || lo < 0) return false;
        // "%41" gives 4 * 16 + 1 = 65, an "A". Decoding happens once, so "%252e" ends as the
        // literal text "%2e".
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// A file opened, with its modification time to the nanosecond.
struct Opened {
    Representation r;
    long long modified_ns = 0;
};

// The regular file at path opened for reading, never through a link. Its
// ETag is left open for the coding to be added.
std::optional<Opened> opened(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO with no writer. The type is then checked on
    // the descriptor, so it is that of the very file opened, whatever happens to the path
    // meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    Opened o;
    o.r.fd = fd;
    o.r.size = st.st_size;
    o.r.mtime = st.st_mtim.tv_sec;
    o.modified_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    char tag[48];
    // The closing quote is missing on purpose: representation adds the coding's name, if any, and
    // then the quote.
    std::snprintf(tag, sizeof tag, "\"%llx-%llx", static_cast<unsigned long long>(st.st_size),
                  static_cast<unsigned long long>(o.modified_ns));
    o.r.etag = tag;
    return o;
}

struct Coding {
    std::string_view name;   // as in Content-Encoding
    std::string_view suffix; // of the copy beside the file
};
// The order decides ties, since a later coding must weigh strictly more to replace an earlier one.
constexpr Coding kCodings[] = {{"br", ".br"}, {"gzip", ".gz"}}; // smallest first

} // namespace

std::filesystem::path file_for(const std::filesystem::path& root, std::string_view target) {
    std::string path;
    if (target.empty() || target[0] != '/' || !decoded_path(target, path)) return {};
    if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return {};
    std::string relative;
    std::size_t start = 1;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string segment =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Checked on the decoded text, so "%2e%2e" is caught as well.
        if (!segment.empty() && segment.front() == '.') return {}; // ".", ".." and dotfiles
        // Empty segments are dropped, so "//a" becomes "a". The relative path thus never starts
        // with "/", which would make base / relative discard the base.
        if (!segment.empty()) {
            if (!relative.empty()) relative += '/';
            relative += segment;
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // "/" becomes "index.html" and "/docs/" becomes "docs/index.html"; "/docs" naming a folder
    // fails the regular-file test below.
    if (path.back() == '/') relative += relative.empty() ? "index.html" : "/index.html";
    std::error_code ec;
    const auto base = std::filesystem::canonical(root, ec);
    if (ec) return {};
    // Links are resolved here, so a link that stays inside the root still works although opened
    // refuses links: it is given the link's destination.
    const auto file = std::filesystem::canonical(base / relative, ec);
    if (ec || !std::filesystem::is_regular_file(file, ec)) return {};
    // Compared part by part rather than as text, so a root "/srv/site" does not take in
    // "/srv/site2/a".
    const auto [b, f] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
    if (b != base.end()) return {};
    // A link inside the site may not lead to a dotfile either.
    for (auto part = f; part != file.end(); ++part)
        if (part->string().front() == '.') return {};
    return file;
}

std::string_view mime_type(const std::filesystem::path& path) {
    // Only the last extension counts, in any case: "app.min.JS" is a script.
    const std::string ext = lower(path.extension().string());
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".wasm") return "application/wasm";
    if (ext == ".png") return "image/png";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".json") return "application/json";
    if (ext == ".webmanifest") return "application/manifest+json";
    if (ext == ".txt") return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

double accepted_weight(std::string_view accept, std::string_view coding) {
    // -1 means not mentioned, which differs from a weight of 0. With "br;q=0, *" Brotli gets 0,
    // because its own entry beats the star, while gzip gets 1.
    double named = -1, star = -1;
    each_element(accept, [&](std::string_view item) {
        const std::size_t semi = item.find(';');
        const std::string name = lower(trimmed(item.substr(0, semi)));
        double q = 1;
        if (semi != std::string_view::npos) {
            std::string_view params = item.substr(semi + 1);
            while (!params.empty()) {
                const std::size_t next = params.find(';');
                const std::string_view p = trimmed(params.substr(0, next));
                if (p.size() >= 2 && (p[0] == 'q' || p[0] == 'Q') && p[1] == '=') {
                    const std::string value(trimmed(p.substr(2)));
                    char* end = nullptr;
                    q = std::strtod(value.c_str(), &end);
                    // A weight such as "abc", "0.5x" or "2" counts as 0, so the coding is not
                    // used.
                    if (end == value.c_str() || *end != '\0' || q < 0 || q > 1) q = 0;
                }
                if (next == std::string_view::npos) break;
                params.remove_prefix(next + 1);
            }
        }
        if (name == coding || (coding == "gzip" && name == "x-gzip"))
            named = std::max(named, q);
        else if (name == "*")
            star = std::max(star, q);
    });
    return named >= 0 ? named : std::max(star, 0.0);
}

std::optional<Representation> representation(const std::filesystem::path& file,
                                             std::string_view accept) {
    // Opened first because its time is the measure for the copies; without it nothing is sent,
    // even if a copy exists.
    auto plain = opened(file);
    if (!plain) return std::nullopt;
    double best = 0;
    std::optional<Opened> chosen;
    for (const Coding& coding : kCodings) {
        const double q = accepted_weight(accept, coding.name);
        // Since best starts at 0, a coding with weight 0 is never opened. For "gzip, br" Brotli is
        // taken at 1 and gzip, also 1, is skipped; if the Brotli copy is absent or stale, best
        // stays 0 and gzip gets its turn.
        if (q <= best) continue;
        auto copy = opened(file.string() + std::string(coding.suffix));
        if (!copy) continue;
        if (copy->modified_ns < plain->modified_ns) { // left from an earlier build
            ::close(copy->r.fd);
            continue;
        }
        copy->r.encoding = coding.name;
        copy->r.etag += "-" + copy->r.encoding;
        // Happens when both copies are usable and gzip weighs more, as in "br;q=0.5, gzip". From
        // here to the end each descriptor not returned is closed, leaving exactly one open.
        if (chosen) ::close(chosen->r.fd);
        chosen = std::move(copy);
        best = q;
    }
    if (chosen)
        ::close(plain->r.fd);
    else
        chosen = std::move(plain);
    chosen->r.etag += '"';
    return chosen->r;
}

bool not_modified(const Representation& r, std::string_view if_none_match,
                  std::string_view if_modified_since) {
    // A given If-None-Match settles the matter alone: when no tag matches, the date is not
    // consulted.
    if (!trimmed(if_none_match).empty()) {
        bool match = false;
        each_element(if_none_match, [&](std::string_view tag) {
            if (tag.starts_with("W/")) tag.remove_prefix(2);
            match = match || tag == "*" || tag == r.etag;
        });
        return match;
    }
    // A missing or unreadable date gives false, so the file is sent in full. The comparison is in
    // whole seconds, as the header carries no finer time.
    const auto since = parse_http_date(trimmed(if_modified_since));
    return since && r.mtime <= *since;
}

std::string http_date(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    // Fixed English names, because strftime would follow the process's locale.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char out[40];
    std::snprintf(out, sizeof out, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday],
                  tm.tm_mday, months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return out;
}

std::optional<std::time_t> parse_http_date(std::string_view text) {
    // "Sun, 06 Nov 1994 08:49:37 GMT": the one form a sender may write.
    if (text.size() != 29 || text.substr(25) != " GMT") return std::nullopt;
    static const std::string_view months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const std::size_t month = months.find(text.substr(8, 3));
    // The month must start at a multiple of 3: "Nov" is found at 30 and gives month 10, counted
    // from 0, while "anF" is found at 1 and refused.
    if (month == std::string_view::npos || month % 3 != 0) return std::nullopt;
    // Reads digits at a fixed place; the length check above keeps every such place inside the
    // text.
    auto number = [&](std::size_t at, std::size_t digits, int& out) {
        out = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    std::tm tm{};
    if (!number(5, 2, tm.tm_mday) || !number(12, 4, tm.tm_year) || !number(17, 2, tm.tm_hour) ||
        !number(20, 2, tm.tm_min) || !number(23, 2, tm.tm_sec))
        return std::nullopt;
    tm.tm_year -= 1900;
    tm.tm_mon = static_cast<int>(month / 3);
    // timegm reads the fields as UTC; mktime would shift the result by the server's time zone.
    return timegm(&tm);
}

} // namespace rooms
