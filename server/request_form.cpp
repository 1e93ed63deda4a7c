/*
 * Judges a request's header before it is answered, then works out its target. check_header comes
 * first, since has_body and parse_target do not check the framing or the Host count themselves.
 * Each function works only from its arguments and keeps no state, and a bad request comes back as
 * a Verdict or nullopt.
 */
#include "server/request_form.h"

#include <boost/beast/http/field.hpp>

#include <algorithm>
#include <cctype>
#include <vector>

#include "server/text.h"

namespace rooms {
namespace {

namespace http = boost::beast::http;

std::string_view sv(boost::beast::string_view s) {
    return {s.data(), s.size()};
}

// Every coding named by the Transfer-Encoding fields, in order.
std::vector<std::string> transfer_codings(const http::request_header<>& header) {
    std::vector<std::string> codings;
    for (auto range = header.equal_range(http::field::transfer_encoding);
         range.first != range.second; ++range.first) {
        each_element(sv(range.first->value()), [&](std::string_view item) {
            // Parameters are cut and case is folded, so "Chunked;x=1" compares as "chunked".
            codings.push_back(lower(trimmed(item.substr(0, item.find(';')))));
        });
    }
    return codings;
}

} // namespace

Verdict check_header(const http::request_header<>& header) {
    const std::size_t lengths = header.count(http::field::content_length);
    if (lengths > 1) return Verdict::malformed;
    if (lengths == 1) {
        const std::string_view length = sv(header[http::field::content_length]);
        // Eighteen digits fit a signed 64-bit integer; a sign or a comma fails the digit test.
        if (length.empty() || length.size() > 18 ||
            !std::all_of(length.begin(), length.end(),
                         [](unsigned char c) { return std::isdigit(c); }))
            return Verdict::malformed;
    }
    const auto codings = transfer_codings(header);
    if (header.count(http::field::transfer_encoding) > 0) {
        // Must come before back(), which is undefined on an empty vector.
        if (codings.empty()) return Verdict::malformed;
        if (lengths > 0 || codings.back() != "chunked") return Verdict::malformed;
        // Here the last coding is chunked, so "gzip, chunked" is unsupported, while "chunked,
        // gzip" was malformed above.
        if (codings.size() > 1) return Verdict::unsupported;
    }
    const std::size_t hosts = header.count(http::field::host);
    // Version 11 is HTTP/1.1; a 1.0 request may leave Host out, but two are malformed in any
    // version.
    if (hosts > 1 || (header.version() >= 11 && hosts != 1)) return Verdict::malformed;
    return Verdict::ok;
}

bool has_body(const http::request_header<>& header) {
    if (header.count(http::field::transfer_encoding) > 0) return true;
    // A missing field reads as empty, and "000" counts as no body.
    const std::string_view length = sv(header[http::field::content_length]);
    return !length.empty() && length.find_first_not_of('0') != std::string_view::npos;
}

std::optional<Target> parse_target(std::string_view target, std::string_view host) {
    if (!target.empty() && target.front() == '/')
        return Target{std::string(target), std::string(host)};
    const std::size_t scheme_end = target.find("://");
    if (scheme_end == std::string_view::npos) return std::nullopt;
    const std::string scheme = lower(target.substr(0, scheme_end));
    if (scheme != "http" && scheme != "https") return std::nullopt;
    std::string_view rest = target.substr(scheme_end + 3);
    const std::size_t path_start = rest.find_first_of("/?");
    const std::string_view authority = rest.substr(0, path_start);
    if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
    std::string path(path_start == std::string_view::npos ? "" : rest.substr(path_start));
    if (path.empty() || path.front() == '?') path.insert(0, "/");
    return Target{std::move(path), std::string(authority)};
}

} // namespace rooms
