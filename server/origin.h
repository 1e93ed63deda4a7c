// Which pages may open the rooms' socket. A browser names the page's origin
// in every upgrade; a page of another site must not act for its visitor
// here, and neither may a page whose name its owner pointed at this server's
// address (DNS rebinding: its Host and Origin then agree, both the
// attacker's name), so agreeing with Host is enough only for an address.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rooms {

struct Origins {
    std::vector<std::string> own;     // the site's own (--origin), as normalise_origin writes them
    std::vector<std::string> allowed; // other sites' pages let in by name (--allow-origin)
};

// "scheme://host[:port]" in lower case without a default port (80 for http,
// 443 for https), as a browser sends it; nothing for anything else (a path,
// another scheme, no host).
std::optional<std::string> normalise_origin(std::string_view origin);

// True when a page from `origin` may open the rooms' socket of a request
// for `host` (its Host, or the authority of an absolute target): no Origin
// (not a browser); one of the site's own or allowed ones; or, where the site
// names none of its own, the same host and port as the request's when that
// host is an IP address or localhost, which no other site's page can have.
bool origin_allowed(std::string_view origin, std::string_view host, const Origins& origins);

} // namespace rooms
