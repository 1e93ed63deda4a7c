// The room's link and the invite code as --join reads them: what a page
// shows is taken, with the socket beside the page; anything else is
// refused with what is wrong.
#include "platform/backends/sdl/room_link.h"

#include <gtest/gtest.h>

namespace pc::sdl {
namespace {

constexpr const char* kCode = "abcdefghijkmnpqrstuv";

struct Taken {
    const char* link;
    bool tls;
    const char* host;
    const char* port;
    const char* authority;
    const char* target;
};

TEST(RoomLink, TakesAPagesLinkToARoom) {
    const std::string room = std::string("#room=") + kCode;
    const Taken cases[] = {
        {"http://127.0.0.1:8000/", false, "127.0.0.1", "8000", "127.0.0.1:8000", "/rooms"},
        {"https://example.org/quillmarsh/", true, "example.org", "443", "example.org",
         "/quillmarsh/rooms"},
        {"https://Example.ORG/games/quill/index.html?x=1", true, "example.org", "443",
         "example.org", "/games/quill/rooms"},
        {"HTTP://example.org", false, "example.org", "80", "example.org", "/rooms"},
        {"http://[::1]:9000/a/", false, "::1", "9000", "[::1]:9000", "/a/rooms"},
        {"https://play.example.org:8443/%7Eana/", true, "play.example.org", "8443",
         "play.example.org:8443", "/%7Eana/rooms"},
    };
    for (const Taken& c : cases) {
        SCOPED_TRACE(c.link);
        const LinkReading read = read_room_link(std::string(c.link) + room);
        ASSERT_TRUE(read.address) << read.why;
        EXPECT_EQ(read.address->tls, c.tls);
        EXPECT_EQ(read.address->host, c.host);
        EXPECT_EQ(read.address->port, c.port);
        EXPECT_EQ(read.address->authority, c.authority);
        EXPECT_EQ(read.address->target, c.target);
        EXPECT_EQ(read.address->room, kCode);
        EXPECT_EQ(room_link(*read.address, kCode), std::string(c.link) + room);
    }
}

struct Refused {
    std::string link;
    const char* why;
};

TEST(RoomLink, RefusesWhatIsNotOne) {
    const std::string room = std::string("#room=") + kCode;
    const Refused cases[] = {
        {"", "empty"},
        {"example.org/" + room, "not an http or https address"},
        {"ftp://example.org/" + room, "not an http or https address"},
        {"https://example.org/", "names no room"},
        {"https://example.org/#replay=abc", "names no room"},
        {"https://example.org/#room=abc", "room code is not one"},
        {"https://example.org/#room=ABCDEFGHIJKMNPQRSTUV", "room code is not one"},
        {"https://example.org/#room=abcdefghijklmnopqrst", "room code is not one"}, // l, o
        {std::string("https://example.org/#room=") + kCode + "&x", "room code is not one"},
        {"https://ana:secret@example.org/" + room, "names a user or a password"},
        {"https://example.org:0/" + room, "port in the link"},
        {"https://example.org:65536/" + room, "port in the link"},
        {"https://example.org:80a/" + room, "port in the link"},
        {"https://exa_mple.org/" + room, "host in the link"},
        {"https:///" + room, "host in the link"},
        {"https://example..org/" + room, "host in the link"},
        {"https://[::1/" + room, "host in the link"},
        {"https://[example]/" + room, "host in the link"},
        {"https://example.org/a/../b/" + room, "path in the link"},
        {"https://example.org/a/%2e%2E/" + room, "path in the link"},
        {"https://example.org/a%zz/" + room, "path in the link"},
        {"https://example.org/a\"b/" + room, "path in the link"},
        {"https://example.org/a b/" + room, "blanks or characters outside plain ASCII"},
        {"https://ex\xc3\xa4mple.org/" + room, "blanks or characters outside plain ASCII"},
        {"https://example.org/" + std::string(2000, 'a') + room, "too long"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.link);
        const LinkReading read = read_room_link(c.link);
        EXPECT_FALSE(read.address);
        EXPECT_NE(read.why.find(c.why), std::string::npos) << read.why;
    }
}

TEST(RoomLink, TakesAnInviteCodeInAnyCaseWithOrWithoutItsDash) {
    for (const char* code : {"K7QM-X3PA", "k7qm-x3pa", "K7QMX3PA", "k7QmX3pA"}) {
        SCOPED_TRACE(code);
        const LinkReading read = read_invite(code, "https://example.org/quill/");
        ASSERT_TRUE(read.address) << read.why;
        EXPECT_EQ(read.address->invite, "K7QMX3PA");
        EXPECT_EQ(read.address->room, "");
        EXPECT_EQ(read.address->target, "/quill/rooms");
    }
    for (const char* code : {"K7QM-X3P", "K7QM-X3PAB", "K7Q-MX3PA", "K7QM--X3PA", "K7QM-X3P0",
                             "K7QM-X3PO", "K7QM-X3P1", "K7QM-X3PI", "K7QM-X3PL", "K7QM X3PA", ""}) {
        SCOPED_TRACE(code);
        const LinkReading read = read_invite(code, "https://example.org/");
        EXPECT_FALSE(read.address);
        EXPECT_NE(read.why.find("8 letters and digits"), std::string::npos) << read.why;
    }
    const LinkReading fragment =
        read_invite("K7QM-X3PA", std::string("https://example.org/#room=") + kCode);
    EXPECT_NE(fragment.why.find("nothing after #"), std::string::npos) << fragment.why;
    const LinkReading scheme = read_invite("K7QM-X3PA", "example.org");
    EXPECT_NE(scheme.why.find("the server address is not an http"), std::string::npos)
        << scheme.why;
}

} // namespace
} // namespace pc::sdl
