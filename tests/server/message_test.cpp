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

// Twenty characters that pass as a well-formed room code. The table below has the same length with
// a 1 in the last place, and that one is refused, so the length alone does not make a code.
const std::string kCode = "abcdefghijkmnpqrstuv";
const std::string kToken = "abcdefghijkmnpqrstuvwxyz23";

// One message text and the exact reason the parser should give for it.
struct Read {
    const char* text;
    const char* error; // "" when it is read
};

// The accepted messages come first, then the refused ones. Reasons are compared word for word, so
// a reworded one in the parser has to be changed here too. A value of the wrong type and one out
// of range share a reason: seat 0 and seat "1" both get the range from 1 to 4.
const Read kReads[] = {
    {R"({"type":"create","name":"Ana"})", ""},
    {R"({"type":"join","room":"abcdefghijkmnpqrstuv","name":""})", ""},
    {R"({"type":"rejoin","room":"abcdefghijkmnpqrstuv","token":"abcdefghijkmnpqrstuvwxyz23","name":"Ben"})",
     ""},
    {R"({"type":"name","name":"<b>Cy</b>"})", ""},
    {R"({"type":"play_for","seat":4})", ""},
    {R"({"type":"rematch","game":1})", ""},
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
    {R"({"type":"create","name":"","seat":1})", "unknown field \"seat\""},
    {R"({"type":"create"})", "missing field \"name\""},
    {R"({"type":"create","name":7})", "\"name\" is a string"},
    {R"({"type":"join","name":""})", "missing field \"room\""},
    {R"({"type":"join","room":"abcdefghijkmnpqrstuv"})", "missing field \"name\""},
    {R"({"type":"join","room":"abcdefghijkmnpqrstu1","name":""})",
     "\"room\" is not a well-formed room"},
    {R"({"type":"join","room":"short","name":""})", "\"room\" is not a well-formed room"},
    {R"({"type":"rejoin","room":"abcdefghijkmnpqrstuv","token":"abc","name":""})",
     "\"token\" is not a well-formed token"},
    {R"({"type":"join","room":"abcdefghijkmnpqrstuv","name":"\udc00"})", "not JSON"},
    {R"({"type":"play_for","seat":0})", "\"seat\" must be a whole number from 1 to 4"},
    {R"({"type":"play_for","seat":"1"})", "\"seat\" must be a whole number from 1 to 4"},
    {R"({"type":"rematch","game":0})", "\"game\" must be a whole number from 1 to 2147483647"},
    {R"({"type":"rematch"})", "missing field \"game\""},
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

// gtest finds this by the type of its argument, so it stays in the same namespace as Read. Without
// it a failing case would be shown as the raw bytes of two pointers.
void PrintTo(const Read& c, std::ostream* os) {
    *os << c.text;
}

class Reading : public testing::TestWithParam<Read> {};

TEST_P(Reading, TakesWellFormedMessagesAndSaysWhyOthersAreNot) {
    const Read& r = GetParam();
    const Parsed parsed = parse_message(r.text);
    // Being read and having no reason must go together: a message taken with a reason, or refused
    // without one, fails here.
    EXPECT_EQ(parsed.ok, std::string(r.error).empty()) << r.text;
    EXPECT_EQ(parsed.error, r.error) << r.text;
}

INSTANTIATE_TEST_SUITE_P(Message, Reading, testing::ValuesIn(kReads));

// The key message puts its codes before its type, which shows that the order of the fields does
// not matter. std::get throws when the message holds another kind, so each line also checks which
// kind was read.
TEST(Message, ReadsWhatEachFieldSays) {
    const Parsed key = parse_message(R"({"codes":[0,72],"type":"key","wait":12})");
    ASSERT_TRUE(key.ok);
    EXPECT_EQ(std::get<Key>(key.message).wait, 12);
    EXPECT_EQ(std::get<Key>(key.message).codes, (std::vector<int>{0, 72}));
    const Parsed rejoin = parse_message(
        R"({"type":"rejoin","room":"abcdefghijkmnpqrstuv","token":"abcdefghijkmnpqrstuvwxyz23","name":"Zo\u00eb"})");
    ASSERT_TRUE(rejoin.ok);
    EXPECT_EQ(std::get<Rejoin>(rejoin.message).room, kCode);
    EXPECT_EQ(std::get<Rejoin>(rejoin.message).token, kToken);
    EXPECT_EQ(std::get<Rejoin>(rejoin.message).name, "Zoë");
    EXPECT_EQ(std::get<PlayFor>(parse_message(R"({"type":"play_for","seat":3})").message).seat, 3);
    EXPECT_EQ(std::get<Rematch>(parse_message(R"({"type":"rematch","game":2})").message).game, 2);
}

TEST(Message, RefusesOneLargerThanAKibibyte) {
    // The blanks come after the closed name and before the brace, where JSON allows them. The text
    // is thus well formed with an empty name, and its 26 + 1024 + 1 = 1051 bytes are the only
    // reason to refuse it.
    const std::string padded = R"({"type":"create","name":"")" + std::string(1024, ' ') + "}";
    EXPECT_EQ(parse_message(padded).error, "message larger than 1 KiB");
}

// Used as the time the sample room is made, its game's seed and the time the messages are written
// for.
constexpr std::int64_t kNow = 1734703200;
const std::string kHost(64, 'a');
const std::string kGuest(64, 'b');
const std::string kThird(64, 'c');

// A room of a host, a guest who holds seats 2 and 4 and plays for the host
// (away), a third device and a watcher, the title answered with 4.
Room sample() {
    // Events are applied straight to the room, as when a journal is read, so decide has no say in
    // them.
    Room room(kCode, kNow, Lifetimes{}, kNow);
    room.apply(Room::founding(kHost, "Ana"), kNow);
    room.apply({.type = Event::join, .device = kGuest, .seat = 2, .name = "<b>Ben</b>"}, kNow);
    // The guest skips seat 3 so that it holds two seats that are not neighbours, and the third
    // device joins at the one between.
    room.apply({.type = Event::take_seat, .device = kGuest, .seat = 4}, kNow);
    room.apply({.type = Event::join, .device = kThird, .seat = 3}, kNow);
    // Code 52 is the character 4, so the count is four players and no seat is given up.
    room.apply({.type = Event::key, .wait = 0, .codes = {52}}, kNow);
    // A two-code key, so that the list of keys holds an answer of each length.
    room.apply({.type = Event::key, .wait = 1, .codes = {0, 72}}, kNow);
    room.apply({.type = Event::play, .device = kGuest, .seat = 1}, kNow);
    // The watcher has no join event and is known only by its connection. It must arrive before it
    // can be named below.
    for (const std::string& d : {kHost, kGuest, kThird, std::string("watcher")})
        room.arrived(d);
    room.named("watcher", "Dee");
    // Gone for 40 s, which is past the 30 s after which a device counts as away. It arrived first,
    // so this closes its only connection.
    room.departed(kHost, kNow - 40);
    return room;
}

TEST(Message, WelcomesWithTheTokenOnlyWhenOneIsGiven) {
    EXPECT_EQ(json::parse(welcome_message(kCode, kToken)),
              json({{"type", "welcome"}, {"v", 2}, {"room", kCode}, {"token", kToken}}));
    // With an empty token the field is left out altogether, not sent as an empty string.
    EXPECT_EQ(json::parse(welcome_message(kCode, "")),
              json({{"type", "welcome"}, {"v", 2}, {"room", kCode}}));
}

TEST(Message, GivesTheRoomAsEachDeviceSeesIt) {
    const Room room = sample();
    // Each answer becomes one flat list, the wait's number and then its codes: wait 1 answered
    // with 0 and 72 gives [1, 0, 72].
    const json keys = json::array({json::array({0, 52}), json::array({1, 0, 72})});
    // Used for seats 2 and 4, which the guest both holds. They are marked as its own because the
    // message below is written for the guest.
    const json ben = {
        {"name", "<b>Ben</b>"}, {"connected", true}, {"away", false}, {"yours", true}};
    // Seat 1 is still Ana's though the guest plays it, so yours is false for the seat and true
    // inside played_by. The player is given with seat 2, the first of its two seats. The third
    // device never gave a name, so its name is empty, not missing.
    const json seats =
        json::array({{{"name", "Ana"},
                      {"connected", false},
                      {"away", true},
                      {"yours", false},
                      {"played_by",
                       {{"name", "<b>Ben</b>"},
                        {"seat", 2},
                        {"connected", true},
                        {"away", false},
                        {"yours", true}}}},
                     ben,
                     {{"name", ""}, {"connected", true}, {"away", false}, {"yours", false}},
                     ben});
    // The host has been away long enough to lose its rights, yet host_seat is still 1: they pass
    // only when a host event is applied, and none was. The one watcher is counted apart from the
    // four players.
    EXPECT_EQ(json::parse(room_message(room, kGuest, kNow)), json({{"type", "room"},
                                                                   {"room", kCode},
                                                                   {"game", 1},
                                                                   {"seed", kNow},
                                                                   {"keys", keys},
                                                                   {"ended", false},
                                                                   {"seats", seats},
                                                                   {"players", 4},
                                                                   {"watchers", 1},
                                                                   {"host", false},
                                                                   {"host_seat", 1}}));
    // The same room written for the host turns the marks round: index 0 is seat 1.
    const json host = json::parse(room_message(room, kHost, kNow));
    EXPECT_EQ(host["seats"][0]["yours"], true);
    EXPECT_EQ(host["seats"][1]["yours"], false);
    EXPECT_EQ(host["host"], true);
    const json watcher = json::parse(room_message(room, "watcher", kNow));
    for (const json& seat : watcher["seats"])
        EXPECT_EQ(seat["yours"], false);
}

TEST(Message, GivesTheSeatsAsTheRoomMessageDoes) {
    const Room room = sample();
    for (const std::string& device : {kHost, kGuest, std::string("watcher")}) {
        json seats = json::parse(seats_message(room, device, kNow));
        json state = json::parse(room_message(room, device, kNow));
        // These fields are only in the room message. What is left must match exactly, so a field
        // added to one message alone fails here until it is added to the other or to this list.
        for (const char* field : {"room", "game", "seed", "keys", "ended"})
            state.erase(field);
        // The type is the one field both have with different values.
        state["type"] = "seats";
        EXPECT_EQ(seats, state);
    }
}

TEST(Message, TellsEachNotice) {
    // The name goes out as it was given, with its markup unescaped.
    EXPECT_EQ(json::parse(notice_message("joined", "<b>Ben</b>", 2)),
              json({{"type", "notice"}, {"what", "joined"}, {"name", "<b>Ben</b>"}, {"seat", 2}}));
}

TEST(Message, NamesTheKeyWaitsKind) {
    // The kind is a number in the game's report and a name in the message, so devices do not
    // depend on the order of the enum.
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
    // A refusal made without a wait leaves the field out, where the one above carries wait 9.
    EXPECT_EQ(json::parse(refused_message({"no free seat"})),
              json({{"type", "refused"}, {"reason", "no free seat"}}));
    EXPECT_EQ(json::parse(ended_message()), json({{"type", "ended"}}));
}

} // namespace
} // namespace rooms
