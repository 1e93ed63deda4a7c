// Small text helpers for HTTP's fields: ASCII case and whitespace, and the
// comma-separated lists many fields are.
#pragma once

#include <string>
#include <string_view>

namespace rooms {

std::string lower(std::string_view s);

// Without the spaces and tabs at either end.
std::string_view trimmed(std::string_view s);

// Calls f on each element of a comma-separated list, trimmed; empty ones
// (as in "a, , b") are skipped.
template <class F>
void each_element(std::string_view list, F f) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = trimmed(list.substr(0, comma));
        if (!item.empty()) f(item);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
}

} // namespace rooms
