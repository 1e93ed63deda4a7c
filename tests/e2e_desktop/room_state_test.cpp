// The room as the desktop knows it, message by message: what it says on
// each connection, the keys it hands its game (each once, in order, across
// connections), whose key waits it answers, what a server's message that
// breaks the protocol does (nothing), what each close means, and the
// window's title.
#include "platform/backends/sdl/room_state.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace pc::sdl {
namespace {

using nlohmann::json;

constexpr const char* kCode = "abcdefghijkmnpqrstuv";
constexpr const char* kToken = "abcdefghijkmnpqrstuvwxyz23";

RoomAddress address(const std::string& room = kCode, const std::string& invite = "") {
    RoomAddress a;
    a.host = "127.0.0.1";
    a.port = "8000";
    a.page = "http://127.0.0.1:8000/";
    a.target = "/rooms";
    a.room = room;
    a.invite = invite;
    return a;
}

json seat(const std::string& name, bool yours, bool connected = true) {
    return {{"name", name}, {"connected", connected}, {"away", false}, {"yours", yours}};
}

// Seats: Ana (1, the host), Ben (2), this device (3, "Cy").
json people(bool host = false, int players = 3) {
    return {{"seats", {seat("Ana", false), seat("Ben", false), seat("Cy", true), nullptr}},
            {"players", players},
            {"watchers", 0},
            {"host", host},
            {"host_seat", host ? 3 : 1}};
}

std::string welcome(bool token = true) {
    json m = {{"type", "welcome"}, {"v", 2}, {"room", kCode}};
    if (token) m["token"] = kToken;
    return m.dump();
}

std::string room_message(const json& keys, int game = 1, const json& who = people()) {
    json m = who;
    m.update({{"type", "room"},
              {"room", kCode},
              {"game", game},
              {"seed", 1234567890},
              {"keys", keys},
              {"ended", false}});
    return m.dump();
}

std::string wait_message(int wait, const std::string& kind, int player) {
    return json{{"type", "wait"}, {"wait", wait}, {"kind", kind}, {"player", player}}.dump();
}

std::string seats_message(json who) {
    who["type"] = "seats";
    return who.dump();
}

std::string key_message(int wait, const json& codes) {
    return json{{"type", "key"}, {"wait", wait}, {"codes", codes}}.dump();
}

// A device in the room: welcomed, caught up with the game's first keys.
RoomState in_room(const json& keys = json::array({{0, 51}, {1, 32}})) {
    RoomState r(address(), "Cy");
    r.received(welcome());
    r.received(room_message(keys));
    return r;
}

TEST(RoomState, GreetsByTheRoomWithItsTokenOrByTheInvite) {
    const RoomState by_link(address(), "Cy");
    EXPECT_EQ(json::parse(by_link.greeting("")),
              (json{{"type", "join"}, {"room", kCode}, {"name", "Cy"}}));
    EXPECT_EQ(json::parse(by_link.greeting(kToken)),
              (json{{"type", "rejoin"}, {"room", kCode}, {"token", kToken}, {"name", "Cy"}}));
    RoomState by_code(address("", "K7QMX3PA"), "");
    EXPECT_EQ(json::parse(by_code.greeting("")),
              (json{{"type", "join"}, {"invite", "K7QMX3PA"}, {"name", ""}}));
    // Once in, the room's code: a connection again comes back by it.
    by_code.received(welcome());
    EXPECT_EQ(json::parse(by_code.greeting(kToken))["type"], "rejoin");
    EXPECT_EQ(by_code.room(), kCode);
}

TEST(RoomState, HandsEachKeyOnceInOrderAcrossConnections) {
    RoomState r(address(), "Cy");
    const Heard w = r.received(welcome());
    EXPECT_TRUE(w.welcomed);
    EXPECT_EQ(w.token, kToken);
    const Heard first = r.received(room_message(json::array({{0, 51}, {1, 32}, {2, 0, 72}})));
    EXPECT_TRUE(first.caught_up);
    EXPECT_EQ(first.keys, (std::vector<KeyCodeList>{{51}, {32}, {0, 72}}));
    EXPECT_EQ(r.seed(), 1234567890);
    EXPECT_EQ(r.received(key_message(3, {32})).keys, (std::vector<KeyCodeList>{{32}}));
    // The connection lost and made again: only the keys not heard yet.
    r.lost();
    r.received(welcome(false));
    const Heard again =
        r.received(room_message(json::array({{0, 51}, {1, 32}, {2, 0, 72}, {3, 32}, {4, 113}})));
    EXPECT_EQ(again.keys, (std::vector<KeyCodeList>{{113}}));
    EXPECT_FALSE(again.next_game);
    // A rematch: the next game, from its first key.
    const Heard next = r.received(room_message(json::array({{0, 50}}), 2));
    EXPECT_TRUE(next.next_game);
    EXPECT_EQ(next.keys, (std::vector<KeyCodeList>{{50}}));
}

TEST(RoomState, AnswersOnlyItsOwnSeatsKeyWaitsOnce) {
    struct Case {
        const char* what;
        json who;
        int player;
        bool answers;
    };
    json played_for = people();
    played_for["seats"][1]["played_by"] = {
        {"name", "Cy"}, {"seat", 3}, {"away", false}, {"yours", true}};
    json played_by_another = people();
    played_by_another["seats"][2]["played_by"] = {
        {"name", "Ana"}, {"seat", 1}, {"away", false}, {"yours", false}};
    json watcher = people();
    watcher["seats"][2] = nullptr;
    const Case cases[] = {
        {"its own seat", people(), 3, true},
        {"another's seat", people(), 2, false},
        {"the title, not the host", people(), 0, false},
        {"the title, the host", people(true), 0, true},
        {"a seat nobody holds, not the host", people(false, 4), 4, false},
        {"a seat nobody holds, the host", people(true, 4), 4, true},
        {"a seat it plays for", played_for, 2, true},
        {"its own seat, played by another", played_by_another, 3, false},
        {"a watcher, any seat", watcher, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoomState r(address(), "Cy");
        r.received(welcome());
        r.received(room_message(json::array(), 1, c.who));
        r.received(wait_message(7, "roll", c.player));
        EXPECT_FALSE(r.answer(6, {32})) << "a wait the room is not at";
        const auto sent = r.answer(7, {32});
        EXPECT_EQ(sent.has_value(), c.answers);
        if (!c.answers) continue;
        EXPECT_EQ(json::parse(*sent), (json{{"type", "key"}, {"wait", 7}, {"codes", {32}}}));
        EXPECT_FALSE(r.answer(7, {32})) << "answered already";
        r.received(json{{"type", "refused"}, {"reason", "busy"}, {"wait", 7}}.dump());
        EXPECT_TRUE(r.answer(7, {0, 81})) << "a refused key changed nothing";
        r.received(wait_message(7, "roll", c.player)); // the key changed nothing: the same wait
        EXPECT_TRUE(r.answer(7, {113}));
        r.lost();
        r.received(wait_message(7, "roll", c.player));
        EXPECT_FALSE(r.answer(7, {32})) << "with no connection";
    }
    RoomState over = in_room();
    over.received(wait_message(9, "win", 3));
    over.received(json{{"type", "ended"}}.dump());
    EXPECT_FALSE(over.answer(9, {32})) << "after the end";
}

TEST(RoomState, TakesNothingOfAMessageThatBreaksTheProtocol) {
    json long_name = people();
    long_name["seats"][0]["name"] = std::string(21, 'a');
    json control = people();
    control["seats"][0]["name"] = "A\x1b[2J";
    json c1 = people();
    c1["seats"][0]["name"] = "A\xc2\x85";
    json three = people();
    three["seats"].erase(3);
    json one_player = people(false, 1);
    json bad_host = people();
    bad_host["host_seat"] = 5;
    const std::string cases[] = {
        "not json",
        "[1, 2]",
        R"({"type": "key", "wait": 3, "codes": [[[[[1]]]]]})",
        key_message(3, {256}),
        key_message(3, {0}),
        key_message(3, {0, 0}),
        key_message(3, {1, 72}),
        key_message(3, {32, 32, 32}),
        key_message(-1, {32}),
        R"({"type": "key", "wait": 3, "codes": ["32"]})",
        R"({"type": "key", "wait": 3})",
        room_message(json::array({{0, 300}})),
        room_message(json::array({{-1, 32}})),
        room_message(json::array({32})),
        room_message(json::array({{0, 51}}), 0),
        room_message(json::array(), 1, long_name),
        room_message(json::array(), 1, control),
        room_message(json::array(), 1, c1),
        room_message(json::array(), 1, three),
        room_message(json::array(), 1, one_player),
        room_message(json::array(), 1, bad_host),
        json{{"type", "room"}, {"room", "abcdefghijkmnpqrstu2"}}.dump(),
        wait_message(7, "roll", 5),
        R"({"type": "wait", "wait": 7, "kind": "roll", "player": 1.5})",
        json{{"type", "welcome"}, {"v", 1}, {"room", kCode}}.dump(),
        json{{"type", "welcome"}, {"v", 2}, {"room", "abcdefghijkmnpqrstu2"}}.dump(),
        json{{"type", "welcome"}, {"v", 2}, {"room", kCode}, {"token", "short"}}.dump(),
    };
    for (const std::string& message : cases) {
        SCOPED_TRACE(message);
        RoomState r = in_room();
        r.received(wait_message(5, "roll", 3));
        const Heard h = r.received(message);
        EXPECT_NE(h.problem, "");
        EXPECT_TRUE(h.keys.empty());
        EXPECT_EQ(r.title(), "Quillmarsh Race \u2014 Cy, seat 3 (light cyan) \u2014 Your turn");
        EXPECT_TRUE(r.answer(5, {32})) << "the room as it was";
    }
    // A type this version does not know is passed over.
    RoomState r = in_room();
    EXPECT_EQ(r.received(R"({"type": "invite_shown", "x": [1]})").problem, "");
}

TEST(RoomState, TellsWhatEachCloseMeans) {
    struct Case {
        int code;
        const char* reason;
        bool final;
        bool forget;
        const char* why;
    };
    const Case cases[] = {
        {4003, "wrong token", true, true, "no seat in this room any more"},
        {4004, "no such room", true, true, "no such room"},
        {4010, "the room has expired", true, true, "the room has expired"},
        {4015, "This page is older than the server: reload it to play online", true, false,
         "older than the room's server"},
        {4014, "the room is full", true, false, "the room is full"},
        {4012, "the room's journal is damaged: only its first 7 keys could be read", true, false,
         "journal is damaged"},
        {4011, "the room could not be stored just now: try again", false, false, "try again"},
        {1000, "left the room", true, false, "left the room"},
        {1001, "going away", false, false, "going away"},
        {4008, "too many messages", false, false, "too many messages"},
        {4009, "too far behind", false, false, "too far behind"},
        {1006, "", false, false, "closed"},
    };
    const RoomState r = in_room();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const Closing closing = r.closed(c.code, c.reason);
        EXPECT_EQ(closing.final, c.final);
        EXPECT_EQ(closing.forget_token, c.forget);
        EXPECT_NE(closing.why.find(c.why), std::string::npos) << closing.why;
    }
    // Joining by invite code, a server that cannot read the code says so by closing.
    const RoomState by_code(address("", "K7QMX3PA"), "");
    const Closing no_codes = by_code.closed(1007, "malformed message: unknown field \"invite\"");
    EXPECT_TRUE(no_codes.final);
    EXPECT_NE(no_codes.why.find("takes no invite codes"), std::string::npos) << no_codes.why;
    EXPECT_FALSE(r.closed(1007, "malformed message: x").final) << "in the room, a drop";
    // Once the game is over, only a lost connection and 4011 are come back from.
    RoomState over = in_room();
    over.received(json{{"type", "ended"}}.dump());
    EXPECT_TRUE(over.closed(4008, "too many messages").final);
    EXPECT_TRUE(over.closed(1001, "going away").final);
    EXPECT_FALSE(over.closed(1006, "").final);
    EXPECT_FALSE(over.closed(4011, "the room is read again from its store: come back").final);
}

TEST(RoomState, TitlesItsSeatAndWhoseTurnItIs) {
    RoomState r = in_room();
    const std::string me = "Quillmarsh Race \u2014 Cy, seat 3 (light cyan)";
    EXPECT_EQ(r.title(), me);
    r.received(wait_message(2, "roll", 1));
    EXPECT_EQ(r.title(), me + " \u2014 Ana's turn");
    r.received(wait_message(3, "roll", 3));
    EXPECT_EQ(r.title(), me + " \u2014 Your turn");
    r.received(wait_message(0, "title", 0));
    EXPECT_EQ(r.title(), me + " \u2014 Ana's turn") << "the host's";
    r.lost();
    EXPECT_EQ(r.title(), me + " \u2014 Reconnecting\u2026");
    r.received(welcome(false));
    json unnamed = people();
    unnamed["seats"][1]["name"] = "";
    unnamed["seats"][3] = seat("", true);
    r.received(seats_message(unnamed));
    r.received(wait_message(4, "move", 2));
    EXPECT_EQ(
        r.title(),
        "Quillmarsh Race \u2014 Cy, seats 3 (light cyan) and 4 (white) \u2014 Player 2's turn");
    json watcher = people();
    watcher["seats"][2] = nullptr;
    r.received(seats_message(watcher));
    EXPECT_EQ(r.title(), "Quillmarsh Race \u2014 Watching \u2014 Ben's turn");
    r.gone("no such room");
    EXPECT_EQ(r.title(), "Quillmarsh Race \u2014 Watching \u2014 The room is closed: no such room");
}

TEST(RoomState, TakesAPlayersNameAsTheRoomsHaveIt) {
    struct Case {
        const char* typed;
        const char* name; // nullptr: refused
    };
    const Case cases[] = {
        {"Ana", "Ana"},
        {"  Ana  ", "Ana"},
        {"", ""},
        {"\xc3\x85sa \xe2\x9c\xbf", "\xc3\x85sa \xe2\x9c\xbf"},
        {"12345678901234567890", "12345678901234567890"},
        {"123456789012345678901", nullptr},
        {"A\nB", nullptr},
        {"A\x7f", nullptr},
        {"A\xc2\x9b", nullptr},
        {"A\xff", nullptr},
        {"A\xc3", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string why;
        const auto name = player_name(c.typed, why);
        EXPECT_EQ(name.has_value(), c.name != nullptr) << why;
        if (name && c.name) {
            EXPECT_EQ(*name, c.name);
        }
    }
}

} // namespace
} // namespace pc::sdl
