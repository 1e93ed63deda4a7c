/*
 * Decides whether a request's Origin may open the socket. normalise_origin brings origins to one
 * spelling so that they compare as plain strings; origin_allowed tries the configured lists first
 * and falls back to comparing with Host.
 */
#include "server/origin.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>

#include "server/text.h"

namespace rooms {
namespace {

// The host of an authority without its port: "[::1]:80" gives "::1".
std::string_view host_of(std::string_view authority) {
    // An IPv6 address has colons of its own, so the brackets mark its end. Without a closing one
    // the host is empty, which normalise_origin refuses.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        return close == std::string_view::npos ? std::string_view()
                                               : authority.substr(1, close - 1);
    }
    return authority.substr(0, authority.find(':'));
}

// True for localhost and for any address make_address can read, not just loopback ones.
bool names_this_machine_only(std::string_view authority) {
    const std::string host = lower(host_of(authority));
    if (host == "localhost") return true;
    boost::system::error_code ec;
    boost::asio::ip::make_address(host, ec);
    return !ec;
}

} // namespace

std::optional<std::string> normalise_origin(std::string_view origin) {
    const std::size_t scheme_end = origin.find("://");
    if (scheme_end == std::string_view::npos) return std::nullopt;
    const std::string scheme = lower(origin.substr(0, scheme_end));
    if (scheme != "http" && scheme != "https") return std::nullopt;
    std::string authority = lower(origin.substr(scheme_end + 3));
    if (authority.empty() || host_of(authority).empty() ||
        authority.find_first_of("/?#@ \\") != std::string::npos)
        return std::nullopt;
    const std::string default_port = scheme == "http" ? ":80" : ":443";
    if (authority.size() > default_port.size() && authority.ends_with(default_port))
        authority.resize(authority.size() - default_port.size());
    return scheme + "://" + authority;
}

bool origin_allowed(std::string_view origin, std::string_view host, const Origins& origins) {
    if (origin.empty()) return true;
    const auto page = normalise_origin(origin);
    if (!page) return false;
    for (const auto& list : {&origins.own, &origins.allowed})
        if (std::find(list->begin(), list->end(), *page) != list->end()) return true;
    if (!origins.own.empty() || host.empty()) return false;
    const std::string authority = page->substr(page->find("://") + 3);
    const auto request = normalise_origin(page->substr(0, page->find("://") + 3) + lower(host));
    return request && *request == *page && names_this_machine_only(authority);
}

} // namespace rooms
