// Reading a room's link strictly: printable ASCII only, an http or https
// page on a host named plainly (no user name or password), a path with
// nothing to resolve, and a fragment that is exactly the room's code.
#include "platform/backends/sdl/room_link.h"

#include <algorithm>
#include <cctype>

namespace pc::sdl {
namespace {

// Longer than any page's address and room code together.
constexpr std::size_t kMaxLink = 2000;
// The longest a whole host name may be in DNS, its dots counted.
constexpr std::size_t kMaxHost = 253;

// Lower case without l and o, digits without 0 and 1. A code is compared as it stands, so one
// written in upper case is refused, not folded.
constexpr std::string_view kRoomAlphabet = "abcdefghijkmnpqrstuvwxyz23456789";
constexpr std::size_t kRoomCodeLength = 20;
// Invite codes: letters and digits with no look-alikes (no 0 or O, no 1, I or L).
constexpr std::string_view kInviteAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
// Counted without the dash, which read_invite takes after half of it: 4 and 4.
constexpr std::size_t kInviteLength = 8;

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && lower(text.substr(0, prefix.size())) == prefix;
}

bool is_hex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// A path's characters: unreserved, sub-delimiters, ':' '@' '/' and %XX.
bool plain_path(std::string_view path) {
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == '%') {
            // Both hex digits must lie inside the path: "/%2" has size 3 and its % at 1, so 1 + 2
            // reaches the end and it is refused.
            if (i + 2 >= path.size() || !is_hex(path[i + 1]) || !is_hex(path[i + 2])) return false;
            i += 2;
            continue;
        }
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 &&
            std::string_view("-._~!$&'()*+,;=:@/").find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

// A path with a "." or ".." segment would be resolved before its folder is
// known; a page's own address never has one.
bool has_dot_segment(std::string_view path) {
    // The loop runs while at is no greater than the size, so that the segment after the last slash
    // is tested too: "/a/.." gives "", "a" and "..". The last segment ends at the size, and at
    // then steps past it, which ends the loop.
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string_view segment = path.substr(at, end - at);
        // A dot may also be written %2e, in either case, and can still be resolved as a dot; hence
        // the four encoded spellings.
        if (segment == "." || segment == ".." || lower(segment) == "%2e" ||
            lower(segment) == "%2e%2e" || lower(segment) == ".%2e" || lower(segment) == "%2e.")
            return true;
        at = end + 1;
    }
    return false;
}

// An IPv4 address passes here too, being digits and dots. label counts the characters since the
// last dot, so ".a" and "a..b" are refused at the dot that follows nothing.
bool host_name(std::string_view host) {
    if (host.empty() || host.size() > kMaxHost) return false;
    std::size_t label = 0;
    for (const char c : host) {
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
            continue;
        }
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '-') return false;
        if (++label > 63) return false;
    }
    return true;
}

bool ipv6(std::string_view host) {
    // A check of length and characters, not of how the groups are laid out. Dots are let in for
    // the forms that end in an IPv4 address.
    if (host.size() < 2 || host.size() > 45) return false;
    return std::all_of(host.begin(), host.end(),
                       [](char c) { return is_hex(c) || c == ':' || c == '.'; }) &&
           host.find(':') != std::string_view::npos;
}

bool port_number(std::string_view port) {
    // At most five characters, and digits alone, before std::stoi: 99999 fits an int, so the call
    // cannot throw, and a sign or a leading blank, which it would accept, does not reach it.
    if (port.empty() || port.size() > 5) return false;
    if (!std::all_of(port.begin(), port.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
        return false;
    const int n = std::stoi(std::string(port));
    return n >= 1 && n <= 65535;
}

// The page's address, fragment apart: scheme, host, port, path; nullopt
// with why when it is not one the game may connect to.
std::optional<RoomAddress> read_page(std::string_view page, const std::string& subject,
                                     std::string& why) {
    RoomAddress a;
    std::string_view rest;
    if (starts_with_nocase(page, "https://")) {
        a.tls = true;
        rest = page.substr(8);
    } else if (starts_with_nocase(page, "http://")) {
        rest = page.substr(7);
    } else {
        why = subject + " is not an http or https address";
        return std::nullopt;
    }
    // No '#' is looked for, since read_room_link cuts the fragment off beforehand and read_invite
    // refuses an address that has one.
    const std::size_t authority_end = std::min(rest.find_first_of("/?"), rest.size());
    const std::string_view authority = rest.substr(0, authority_end);
    // Comes before the split at the colon, which in user:word@host would take user for the host.
    if (authority.find('@') != std::string_view::npos) {
        why = subject + " names a user or a password";
        return std::nullopt;
    }
    std::string_view host = authority, port;
    // An IPv6 address has colons of its own, so it must stand in brackets for the port to be told
    // apart: [::1]:8080 gives the host ::1 and the port 8080.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            why = "the host in " + subject + " is not a name or an address";
            return std::nullopt;
        }
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':') {
            why = "the host in " + subject + " is not a name or an address";
            return std::nullopt;
        }
        if (!ipv6(host)) {
            why = "the host in " + subject + " is not a name or an address";
            return std::nullopt;
        }
        if (!after.empty()) port = after.substr(1);
    } else {
        // The first colon splits, so an IPv6 address without brackets does not get through: ::1
        // leaves an empty host, which host_name refuses.
        if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        if (!host_name(host)) {
            why = "the host in " + subject + " is not a name or an address";
            return std::nullopt;
        }
    }
    if (!port.empty() && !port_number(port)) {
        why = "the port in " + subject + " is not a number from 1 to 65535";
        return std::nullopt;
    }
    a.host = lower(host);
    // A bare colon after the host leaves port empty as well, and so gets the scheme's default.
    a.port = port.empty() ? (a.tls ? "443" : "80") : std::string(port);
    a.authority = lower(authority);
    std::string_view path = rest.substr(authority_end);
    // The query has no part in the socket's path, though a.page below keeps it. An address with no
    // path at all counts as "/".
    path = path.substr(0, std::min(path.find('?'), path.size()));
    if (path.empty()) path = "/";
    if (path.front() != '/' || !plain_path(path) || has_dot_segment(path)) {
        why = "the path in " + subject + " is not a plain one";
        return std::nullopt;
    }
    a.page = std::string(page);
    a.target = std::string(path.substr(0, path.rfind('/') + 1)) + "rooms";
    return a;
}

bool printable_ascii(std::string_view text) {
    // Where char is signed, bytes from 128 up are negative and fail the first test; where it is
    // unsigned they fail the second.
    return std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 127; });
}

LinkReading refused(std::string why) {
    return LinkReading{std::nullopt, std::move(why)};
}

} // namespace

bool is_room_code(std::string_view code) {
    return code.size() == kRoomCodeLength &&
           code.find_first_not_of(kRoomAlphabet) == std::string_view::npos;
}

// address.page has no fragment, so the result has exactly one '#' and read_room_link can read it
// back.
std::string room_link(const RoomAddress& address, const std::string& room) {
    return address.page + "#room=" + room;
}

LinkReading read_room_link(std::string_view link) {
    if (link.empty()) return refused("the link is empty");
    if (link.size() > kMaxLink) return refused("the link is too long to be a room's");
    if (!printable_ascii(link))
        return refused("the link holds blanks or characters outside plain ASCII");
    const std::size_t hash = link.find('#');
    std::string why;
    // With no '#', hash is npos and the whole link is taken as the page. The page is read before
    // the missing room is reported, so a bad address is what the player hears of first.
    auto address = read_page(link.substr(0, std::min(hash, link.size())), "the link", why);
    if (!address) return refused(why);
    if (hash == std::string_view::npos) return refused("the link names no room (#room=CODE)");
    const std::string_view fragment = link.substr(hash + 1);
    if (fragment.substr(0, 5) != "room=") return refused("the link names no room (#room=CODE)");
    if (!is_room_code(fragment.substr(5)))
        return refused("the link's room code is not one (20 letters and digits)");
    address->room = std::string(fragment.substr(5));
    return LinkReading{address, ""};
}

LinkReading read_invite(std::string_view code, std::string_view server) {
    constexpr std::string_view kShape = "an invite code is 8 letters and digits, as K7QM-X3PA";
    // One character more than the code leaves space for the dash, and bounds the loop below.
    if (code.size() > kInviteLength + 1) return refused(std::string(kShape));
    std::string plain;
    for (const char c : code) {
        // A dash is dropped only when four characters have been gathered: K7QM-X3PA becomes
        // K7QMX3PA, but in K7-QMX3PA the dash stays in plain and the checks below refuse it.
        if (c == '-' && plain.size() == kInviteLength / 2) continue; // the groups' dash
        plain += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (plain.size() != kInviteLength ||
        plain.find_first_not_of(kInviteAlphabet) != std::string::npos)
        return refused(std::string(kShape));
    if (server.size() > kMaxLink || !printable_ascii(server))
        return refused("the server address holds blanks or characters outside plain ASCII");
    // room_link later appends #room= to this page, so it must not have a fragment already.
    if (server.find('#') != std::string_view::npos)
        return refused("the server address is a page's, with nothing after #");
    std::string why;
    auto address = read_page(server, "the server address", why);
    if (!address) return refused(why);
    // room stays empty, and that is how RoomState knows to join by the invite.
    address->invite = plain;
    return LinkReading{address, ""};
}

} // namespace pc::sdl
