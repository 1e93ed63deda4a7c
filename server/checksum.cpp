#include "server/checksum.h"

#include <boost/crc.hpp>

#include <cstdint>

namespace rooms {
namespace {

constexpr std::string_view kMark = " #";
constexpr std::size_t kDigits = 8;
constexpr std::string_view kHex = "0123456789abcdef";

std::uint32_t crc(std::string_view place, std::string_view line) {
    boost::crc_32_type sum;
    sum.process_bytes(place.data(), place.size());
    sum.process_bytes(line.data(), line.size());
    return sum.checksum();
}

std::string hex(std::uint32_t value) {
    std::string out(kDigits, '0');
    for (std::size_t i = kDigits; i-- > 0; value >>= 4)
        out[i] = kHex[value & 15];
    return out;
}

} // namespace

std::string with_checksum(std::string_view line, std::string_view place) {
    std::string out(line);
    out += kMark;
    out += hex(crc(place, line));
    return out;
}

Checksum check_line(std::string_view sealed, std::string_view& line, std::string_view place) {
    line = sealed;
    const std::size_t tail = kMark.size() + kDigits;
    if (sealed.size() < tail) return Checksum::missing;
    const std::string_view mark = sealed.substr(sealed.size() - tail, kMark.size());
    const std::string_view digits = sealed.substr(sealed.size() - kDigits);
    if (mark != kMark || digits.find_first_not_of(kHex) != std::string_view::npos) {
        // A '#' anywhere is what is left of a checksum: no journal line has one.
        return sealed.find('#') == std::string_view::npos ? Checksum::missing : Checksum::wrong;
    }
    const std::string_view body = sealed.substr(0, sealed.size() - tail);
    if (hex(crc(place, body)) != digits) return Checksum::wrong;
    line = body;
    return Checksum::good;
}

} // namespace rooms
