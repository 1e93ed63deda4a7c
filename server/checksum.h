// A checksum on each journal line the stores keep, so that a line changed
// on the disk or in Redis (a key's code, a key wait's number, a stretch of
// zeros) is known when it is read, not played. The checksum is CRC-32,
// written after the line as " #" and eight hex digits; journal lines never
// hold a '#'. It may also cover what the line's place is (its room and
// index), written nowhere in the line itself, so that a line moved to
// another place fails too.
#pragma once

#include <string>
#include <string_view>

namespace rooms {

// The line with its checksum, of `place` followed by the line.
std::string with_checksum(std::string_view line, std::string_view place = {});

enum class Checksum {
    good,    // it matches; `line` is the line without it
    missing, // there is none; `line` is the whole line
    wrong,   // it does not match: the line is damaged
};

// Splits off and checks a line's checksum.
Checksum check_line(std::string_view sealed, std::string_view& line, std::string_view place = {});

} // namespace rooms
