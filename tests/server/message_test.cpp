// The rooms' messages both ways: what a device sends, read or refused with
// its reason, and what the server sends, as docs/rooms-protocol.md gives it.
#include "server/message.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ostream>
#include <string>

#include "game/key_waits.h"
#include "server/room.h"

namespace rooms {
namespace {

using nlohmann::json;

const std::string kCode = "abcdefghijkmnpqrstuv";
const std::string kToken = "abcdefghijkmnpqrstuvwxyz23";

struct Read {
    const char* text;
    const char* error; // "" when it is read
};

const Read kReads[] = {
    {R"({"type":"create"})", ""},
    {R"({"type":"join","room":"abcdefghijkmnpqrstuv"})", ""},
    {R"({"type":"rejoin","room":"abcdefghijkmnpqrstuv","token":"abcdefghijkmnpqrstuvwxyz23"})", ""},
    {R"({"type":"key","wait":0,"codes":[51]})", ""},
    {R"({"type":"key","wait":12,"codes":[0,72]})", ""},
    {R"({"type":"take_seat"})", ""},
    {R"({"type":"leave"})", ""},
    {R"({"type":"quit"})", ""},
    {"not json", "not JSON"},
    {"[1,2]", "a message is a JSON object"},
    {R"({"room":"x"})", "missing \"type\""},
    {R"({"type":7})", "missing \"type\""},
    {R"({"type":"dance"})", "unknown type \"dance\""},
    {R"({"type":"create","seat":1})", "unknown field \"seat\""},
    {R"({"type":"join"})", "missing field \"room\""},
    {R"({"type":"join","room":"abcdefghijkmnpqrstu1"})", "\"room\" is not a well-formed room"},
    {R"({"type":"join","room":"short"})", "\"room\" is not a well-formed room"},
    {R"({"type":"rejoin","room":"abcdefghijkmnpqrstuv","token":"abc"})",
     "\"token\" is not a well-formed token"},
    {R"({"type":"key","wait":-1,"codes":[32]})", "\"wait\" must be a key wait's number"},
    {R"({"type":"key","wait":"1","codes":[32]})", "\"wait\" must be a key wait's number"},
    {R"({"type":"key","wait":1,"codes":[]})",
     "\"codes\" must be one code 1-255, or 0 and a scan code 1-255"},
    {R"({"type":"key","wait":1,"codes":[0]})",
     "\"codes\" must be one code 1-255, or 0 and a scan code 1-255"},
    {R"({"type":"key","wait":1,"codes":[256]})",
     "\"codes\" must be one code 1-255, or 0 and a scan code 1-255"},
    {R"({"type":"key","wait":1,"codes":[32,32]})",
     "\"codes\" must be one code 1-255, or 0 and a scan code 1-255"},
    {R"({"type":"key","wait":1,"codes":[0,72,1]})",
     "\"codes\" must be one code 1-255, or 0 and a scan code 1-255"},
};

void PrintTo(const Read& c, std::ostream* os) {
    *os << c.text;
}

class Reading : public testing::TestWithParam<Read> {};

TEST_P(Reading, TakesWellFormedMessagesAndSaysWhyOthersAreNot) {
    const Read& r = GetParam();
    const Parsed parsed = parse_message(r.text);
    EXPECT_EQ(parsed.ok, std::string(r.error).empty()) << r.text;
    EXPECT_EQ(parsed.error, r.error) << r.text;
}

INSTANTIATE_TEST_SUITE_P(Message, Reading, testing::ValuesIn(kReads));

TEST(Message, ReadsWhatEachFieldSays) {
    const Parsed key = parse_message(R"({"codes":[0,72],"type":"key","wait":12})");
    ASSERT_TRUE(key.ok);
    EXPECT_EQ(std::get<Key>(key.message).wait, 12);
    EXPECT_EQ(std::get<Key>(key.message).codes, (std::vector<int>{0, 72}));
    const Parsed rejoin = parse_message(
        R"({"type":"rejoin","room":"abcdefghijkmnpqrstuv","token":"abcdefghijkmnpqrstuvwxyz23"})");
    ASSERT_TRUE(rejoin.ok);
    EXPECT_EQ(std::get<Rejoin>(rejoin.message).room, kCode);
    EXPECT_EQ(std::get<Rejoin>(rejoin.message).token, kToken);
}

TEST(Message, RefusesOneLargerThanAKibibyte) {
    const std::string padded = R"({"type":"create")" + std::string(1024, ' ') + "}";
    EXPECT_EQ(parse_message(padded).error, "message larger than 1 KiB");
}

// A room of a host and a guest who holds seats 2 and 4, two keys kept.
Room sample() {
    Room room(kCode, 1734703200, Lifetimes{}, 1734703200);
    room.apply(Room::founding("host"), 0);
    room.apply({.type = Event::join, .device = "guest", .seat = 2}, 0);
    room.apply({.type = Event::take_seat, .device = "guest", .seat = 4}, 0);
    room.apply({.type = Event::key, .wait = 0, .codes = {52}}, 0);
    room.apply({.type = Event::key, .wait = 1, .codes = {0, 72}}, 0);
    return room;
}

TEST(Message, WelcomesWithTheTokenOnlyWhenOneIsGiven) {
    EXPECT_EQ(json::parse(welcome_message(kCode, kToken)),
              json({{"type", "welcome"}, {"v", 1}, {"room", kCode}, {"token", kToken}}));
    EXPECT_EQ(json::parse(welcome_message(kCode, "")),
              json({{"type", "welcome"}, {"v", 1}, {"room", kCode}}));
}

TEST(Message, GivesTheRoomAsEachDeviceSeesIt) {
    const Room room = sample();
    const json keys = json::array({json::array({0, 52}), json::array({1, 0, 72})});
    EXPECT_EQ(json::parse(room_message(room, "guest")),
              json({{"type", "room"},
                    {"room", kCode},
                    {"seed", 1734703200},
                    {"seats", {"taken", "you", "free", "you"}},
                    {"host", false},
                    {"keys", keys},
                    {"ended", false}}));
    const json host = json::parse(room_message(room, "host"));
    EXPECT_EQ(host["seats"], json({"you", "taken", "free", "taken"}));
    EXPECT_EQ(host["host"], true);
    const json watcher = json::parse(room_message(room, "watcher"));
    EXPECT_EQ(watcher["seats"], json({"taken", "taken", "free", "taken"}));
}

TEST(Message, GivesTheSeatsAsTheRoomMessageDoes) {
    const Room room = sample();
    for (const std::string device : {"host", "guest", "watcher"}) {
        const json seats = json::parse(seats_message(room, device));
        const json state = json::parse(room_message(room, device));
        EXPECT_EQ(seats,
                  json({{"type", "seats"}, {"seats", state["seats"]}, {"host", state["host"]}}));
    }
}

TEST(Message, NamesTheKeyWaitsKind) {
    const GameReport at{
        .kind = static_cast<int>(quill::KeyWait::draw_card), .player = 3, .number = 17};
    EXPECT_EQ(json::parse(wait_message(at)),
              json({{"type", "wait"}, {"wait", 17}, {"kind", "draw_card"}, {"player", 3}}));
}

TEST(Message, SendsKeysRefusalsAndTheEnd) {
    EXPECT_EQ(json::parse(key_message({.type = Event::key, .wait = 9, .codes = {0, 80}})),
              json({{"type", "key"}, {"wait", 9}, {"codes", {0, 80}}}));
    EXPECT_EQ(json::parse(refused_message({"it is player 2's turn", 9})),
              json({{"type", "refused"}, {"reason", "it is player 2's turn"}, {"wait", 9}}));
    EXPECT_EQ(json::parse(refused_message({"no free seat"})),
              json({{"type", "refused"}, {"reason", "no free seat"}}));
    EXPECT_EQ(json::parse(ended_message()), json({{"type", "ended"}}));
}

} // namespace
} // namespace rooms
