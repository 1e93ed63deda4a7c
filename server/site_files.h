// The site's files as the server sends them: which file a request target
// names, which copy of it goes to a client (the build keeps a Brotli and a
// gzip copy beside each file, FILE.br and FILE.gz, for clients that take
// them), and the validators that let a browser or the service worker ask
// again at the cost of a 304.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace rooms {

// The file under root that a request's path names (as sent, percent-encoded;
// a query is ignored), or empty when it names none: anything with "..", a backslash or a NUL, a
// name starting with
// "." (dotfiles and dot folders are never served), or outside root after
// links. A path ending in "/" names the index.html there.
std::filesystem::path file_for(const std::filesystem::path& root, std::string_view path);

// The content type of a site file, by its name.
std::string_view mime_type(const std::filesystem::path& path);

// One copy of a file, opened: what goes in the response.
struct Representation {
    int fd = -1;          // open for reading; the caller owns it
    std::string encoding; // "br", "gzip", or empty for the file itself
    off_t size = 0;
    std::time_t mtime = 0; // seconds, for Last-Modified
    std::string etag;      // strong, different for each copy
};

// The copy of `file` to send to a client whose Accept-Encoding is `accept`:
// the coding it prefers among those it takes (Brotli before gzip at equal
// weight), where that copy is a regular file no older than the file (a copy
// left from an earlier build is never sent); else the file itself. Nothing
// when the file cannot be opened as a regular file (never through a link).
std::optional<Representation> representation(const std::filesystem::path& file,
                                             std::string_view accept);

// How much a client takes a content coding by its Accept-Encoding (its q,
// 0 to 1; "*" stands for codings it does not name).
double accepted_weight(std::string_view accept, std::string_view coding);

// True when a conditional GET's validators say the client's copy is current:
// If-None-Match (weak comparison, "*" matches) or, without it,
// If-Modified-Since no earlier than mtime.
bool not_modified(const Representation& r, std::string_view if_none_match,
                  std::string_view if_modified_since);

// An HTTP date (IMF-fixdate), and back (nothing for anything else).
std::string http_date(std::time_t t);
std::optional<std::time_t> parse_http_date(std::string_view text);

} // namespace rooms
