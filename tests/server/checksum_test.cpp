// A journal line's checksum: a line that keeps it reads back as it was; a
// line changed anywhere, one moved to another place, or one whose checksum
// was cut or changed is damaged; a line that never had one says so.
#include "server/checksum.h"

#include <gtest/gtest.h>

#include <string>

namespace rooms {
namespace {

const std::string kPlace = "abcdefghijkmnpqrstuv 9 ";

TEST(Checksum, ALineKeptReadsBackAsItWas) {
    for (const std::string line : {"key 9 97", "quillmarsh-room 1 1700000000 1700000000", ""}) {
        const std::string sealed = with_checksum(line, kPlace);
        std::string_view back;
        EXPECT_EQ(check_line(sealed, back, kPlace), Checksum::good) << sealed;
        EXPECT_EQ(back, line);
    }
}

TEST(Checksum, ALineChangedOrMovedIsDamaged) {
    const std::string sealed = with_checksum("key 9 97", kPlace);
    const struct {
        const char* name;
        std::string line;
        std::string place;
    } cases[] = {
        {"a key's code changed", "key 9 98" + sealed.substr(8), kPlace},
        {"a key wait's number changed", "key 8 97" + sealed.substr(8), kPlace},
        {"moved to another index", sealed, "abcdefghijkmnpqrstuv 10 "},
        {"moved to another room", sealed, "bcdefghijkmnpqrstuvw 9 "},
        {"its checksum changed", sealed.substr(0, sealed.size() - 1) + "x", kPlace},
        {"its checksum cut short", sealed.substr(0, sealed.size() - 2), kPlace},
        {"zeros over its end", sealed.substr(0, 10) + std::string(sealed.size() - 10, '\0'),
         kPlace},
    };
    for (const auto& c : cases) {
        std::string_view back;
        EXPECT_EQ(check_line(c.line, back, c.place), Checksum::wrong) << c.name;
    }
}

TEST(Checksum, ALineWrittenBeforeChecksumsHasNone) {
    std::string_view back;
    EXPECT_EQ(check_line("key 9 97", back), Checksum::missing);
    EXPECT_EQ(back, "key 9 97");
    EXPECT_EQ(check_line("abcdefghijkmnpqrstuv 3 1700000000 key 9 97", back), Checksum::missing);
}

} // namespace
} // namespace rooms
