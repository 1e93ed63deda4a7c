// The room's rules on their own: what each request from each device becomes
// (joins, seats, answers, take-seat, leave, quit), who answers which key
// wait, and when a room goes.
#include "server/room.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "game/key_waits.h"

namespace rooms {

// How gtest shows a decision that differs.
void PrintTo(const Decision& d, std::ostream* os) {
    if (const auto* e = std::get_if<Event>(&d))
        *os << "event \"" << to_line(*e) << "\"";
    else if (const auto* r = std::get_if<Refusal>(&d))
        *os << "refused \"" << r->reason << "\"" << (r->wait ? " wait " : "")
            << (r->wait ? std::to_string(*r->wait) : "");
    else
        *os << "later";
}

namespace {

using quill::KeyWait;

const std::string kHost = "host";
const std::string kGuest = "guest";
const std::string kThird = "third";
const std::string kFourth = "fourth";
const std::string kNewcomer = "newcomer"; // the digest of a token just drawn

constexpr std::int64_t kStart = 1'700'000'000;
constexpr Lifetimes kLifetimes{
    .finished_seconds = 3600, .idle_seconds = 86400, .game_idle_seconds = 600};

Event joined(const std::string& device, int seat) {
    return {.type = Event::join, .device = device, .seat = seat};
}
Event took(const std::string& device, int seat) {
    return {.type = Event::take_seat, .device = device, .seat = seat};
}
Event left(const std::string& device) {
    return {.type = Event::leave, .device = device};
}
Event keyed(std::int64_t wait, std::vector<int> codes) {
    return {.type = Event::key, .wait = wait, .codes = std::move(codes)};
}
Event ended(std::int64_t at) {
    return {.type = Event::end, .at = at};
}
GameReport at(KeyWait kind, int player, std::int64_t number) {
    return {.kind = static_cast<std::int32_t>(kind), .player = player, .number = number};
}
GameReport game_over() {
    return {.ended = 1};
}
Refusal refused(std::string reason, std::optional<std::int64_t> wait = std::nullopt) {
    return {std::move(reason), wait};
}

// A case's name as gtest takes it.
std::string identifier(const char* text) {
    std::string name;
    for (const char* p = text; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// A room its host made, with these events after the host's join.
Room room_of(const std::vector<Event>& events) {
    Room room("abcdefghijkmnpqrstuv", kStart, kLifetimes, kStart);
    room.apply(Room::founding(kHost), kStart);
    for (const Event& e : events)
        room.apply(e, kStart);
    return room;
}

const std::vector<Event> kWithGuest = {joined(kGuest, 2)};
const std::vector<Event> kThreeSeated = {joined(kGuest, 2), joined(kThird, 3)};
const std::vector<Event> kFull = {joined(kGuest, 2), joined(kThird, 3), joined(kFourth, 4)};

struct Case {
    const char* name;
    std::vector<Event> journal; // after the host's join
    std::optional<GameReport> game;
    std::string device;
    Message request;
    Decision expected;
};

const Case kCases[] = {
    // Joins and seats.
    {"the first guest takes seat 2", {}, {}, kNewcomer, Join{}, joined(kNewcomer, 2)},
    {"the next takes the lowest free seat",
     kWithGuest,
     {},
     kNewcomer,
     Join{},
     joined(kNewcomer, 3)},
    {"past the fourth a device watches", kFull, {}, kNewcomer, Join{}, joined(kNewcomer, 0)},
    {"a seat left is free again",
     {joined(kGuest, 2), joined(kThird, 3), left(kGuest)},
     {},
     kNewcomer,
     Join{},
     joined(kNewcomer, 2)},
    {"take_seat gives the lowest free seat", kWithGuest, {}, kGuest, TakeSeat{}, took(kGuest, 3)},
    {"take_seat with every seat held", kFull, {}, kThird, TakeSeat{}, refused("no free seat")},
    {"take_seat after the end",
     {joined(kGuest, 2), ended(kStart)},
     {},
     kGuest,
     TakeSeat{},
     refused("the game is over")},
    {"a guest leaves", kWithGuest, {}, kGuest, Leave{}, left(kGuest)},
    {"the host does not leave",
     kWithGuest,
     {},
     kHost,
     Leave{},
     refused("the host ends the game with quit")},

    // Who answers which key wait.
    {"the host answers the title", kWithGuest, at(KeyWait::title, 0, 0), kHost, Key{0, {'3'}},
     keyed(0, {'3'})},
    {"a guest does not answer the title", kWithGuest, at(KeyWait::title, 0, 0), kGuest,
     Key{0, {'3'}}, refused("it is the host's turn", 0)},
    {"a guest does not answer the instructions", kWithGuest, at(KeyWait::instructions, 0, 1),
     kGuest, Key{1, {32}}, refused("it is the host's turn", 1)},
    {"the seat's holder answers its turn", kThreeSeated, at(KeyWait::roll, 2, 5), kGuest,
     Key{5, {32}}, keyed(5, {32})},
    {"a two-code key is one answer", kThreeSeated, at(KeyWait::move, 2, 6), kGuest, Key{6, {0, 72}},
     keyed(6, {0, 72})},
    {"the host does not answer a held seat's turn", kThreeSeated, at(KeyWait::roll, 2, 5), kHost,
     Key{5, {32}}, refused("it is player 2's turn", 5)},
    {"another seat's holder does not answer it", kThreeSeated, at(KeyWait::roll, 2, 5), kThird,
     Key{5, {32}}, refused("it is player 2's turn", 5)},
    {"a device with no seat does not answer", kFull, at(KeyWait::card, 3, 9), kNewcomer,
     Key{9, {32}}, refused("it is player 3's turn", 9)},
    {"the host answers a seat nobody holds", kWithGuest, at(KeyWait::roll, 3, 7), kHost,
     Key{7, {32}}, keyed(7, {32})},
    {"a guest does not answer a seat nobody holds", kWithGuest, at(KeyWait::roll, 3, 7), kGuest,
     Key{7, {32}}, refused("it is player 3's turn", 7)},
    {"a seat taken is answered by its new holder",
     {joined(kGuest, 2), took(kGuest, 3)},
     at(KeyWait::shortcut, 3, 8),
     kGuest,
     Key{8, {'y'}},
     keyed(8, {'y'})},
    {"a seat left goes to the host",
     {joined(kGuest, 2), left(kGuest)},
     at(KeyWait::roll, 2, 5),
     kHost,
     Key{5, {32}},
     keyed(5, {32})},
    {"a device that left answers nothing",
     {joined(kGuest, 2), left(kGuest)},
     at(KeyWait::roll, 2, 5),
     kGuest,
     Key{5, {32}},
     refused("it is player 2's turn", 5)},
    {"a key for a wait gone by", kThreeSeated, at(KeyWait::roll, 2, 5), kGuest, Key{4, {32}},
     refused("key wait 4 is not the one the game is at", 4)},
    {"a key for a wait to come", kThreeSeated, at(KeyWait::roll, 2, 5), kGuest, Key{6, {32}},
     refused("key wait 6 is not the one the game is at", 6)},
    {"a key waits for the game to stand at a wait",
     kThreeSeated,
     {},
     kGuest,
     Key{5, {32}},
     Later{}},
    {"a key after the end",
     {joined(kGuest, 2), ended(kStart)},
     {},
     kHost,
     Key{5, {32}},
     refused("the game is over", 5)},
    {"a key once the game has ended, before its end is stored", kWithGuest, game_over(), kHost,
     Key{0, {32}}, refused("the game is over", 0)},

    // Quit.
    {"the host quits at a turn's wait", kThreeSeated, at(KeyWait::roll, 2, 5), kHost, Quit{},
     keyed(5, {'q'})},
    {"the host quits at the win", kThreeSeated, at(KeyWait::win, 3, 40), kHost, Quit{},
     keyed(40, {'q'})},
    {"q is an ordinary key at the title",
     {},
     at(KeyWait::title, 0, 0),
     kHost,
     Quit{},
     refused("the game can be ended during a turn")},
    {"q is an ordinary key at the instructions",
     {},
     at(KeyWait::instructions, 0, 1),
     kHost,
     Quit{},
     refused("the game can be ended during a turn")},
    {"a guest does not quit", kThreeSeated, at(KeyWait::roll, 2, 5), kGuest, Quit{},
     refused("only the host ends the game")},
    {"quit waits for the game", kThreeSeated, {}, kHost, Quit{}, Later{}},
    {"quit after the end", {ended(kStart)}, {}, kHost, Quit{}, refused("the game is over")},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Requests : public testing::TestWithParam<Case> {};

TEST_P(Requests, BecomeTheirEventOrRefusal) {
    const Case& c = GetParam();
    Room room = room_of(c.journal);
    if (c.game) room.game_at(*c.game);
    EXPECT_EQ(room.decide(c.device, c.request), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Room, Requests, testing::ValuesIn(kCases),
                         [](const auto& info) { return identifier(info.param.name); });

TEST(Room, AKeyKeptMovesTheGameOnAndJoinsTheRecord) {
    Room room = room_of({});
    room.game_at(at(KeyWait::title, 0, 0));
    room.apply(keyed(0, {'2'}), kStart);
    EXPECT_EQ(room.decide(kHost, Key{1, {32}}), Decision{Later{}}); // until the game reports
    EXPECT_EQ(room.answers(), (std::vector<Answer>{{0, {'2'}}}));
}

TEST(Room, OwesItsEndOnceItsGameHasEnded) {
    Room room = room_of({});
    room.game_at(at(KeyWait::win, 1, 30));
    EXPECT_EQ(room.due(kStart + 5), std::nullopt);
    room.game_at(game_over());
    room.game_lost(); // its process goes once it has said so
    EXPECT_EQ(room.due(kStart + 5), ended(kStart + 5));
    room.apply(ended(kStart + 5), kStart + 5);
    EXPECT_TRUE(room.ended());
    EXPECT_EQ(room.due(kStart + 6), std::nullopt);
}

TEST(Room, AGameLostStandsNowhere) {
    Room room = room_of({});
    room.game_at(at(KeyWait::roll, 1, 4));
    room.game_lost();
    EXPECT_EQ(room.game(), std::nullopt);
    EXPECT_EQ(room.decide(kHost, Key{4, {32}}), Decision{Later{}});
}

TEST(Room, KnowsTheDevicesThatJoinedAndHaveNotLeft) {
    const Room room = room_of({joined(kGuest, 2), joined(kThird, 0), left(kGuest)});
    EXPECT_TRUE(room.knows(kHost));
    EXPECT_TRUE(room.knows(kThird)); // a watcher
    EXPECT_FALSE(room.knows(kGuest));
    EXPECT_FALSE(room.knows(kNewcomer));
    EXPECT_TRUE(room.is_host(kHost));
    EXPECT_FALSE(room.is_host(kThird));
}

TEST(Room, ShowsEachDeviceItsOwnSeats) {
    const Room room = room_of({joined(kGuest, 2), took(kGuest, 4)});
    const std::vector<SeatView> guest = {room.seat_view(1, kGuest), room.seat_view(2, kGuest),
                                         room.seat_view(3, kGuest), room.seat_view(4, kGuest)};
    EXPECT_EQ(guest, (std::vector<SeatView>{SeatView::taken, SeatView::yours, SeatView::free,
                                            SeatView::yours}));
    EXPECT_EQ(room.seat_view(1, kHost), SeatView::yours);
    EXPECT_EQ(room.seat_view(2, kHost), SeatView::taken);
}

// When a room goes: a finished one an hour after its end, another a day after
// anything happened in it; one nobody watches rests after ten minutes.
struct FateCase {
    const char* name;
    std::vector<Event> journal;
    bool watched;              // a device is connected from the start
    std::int64_t departed = 0; // seconds after the start the last device left (0: never)
    std::int64_t after;        // seconds after the start
    Fate expected;
};

const FateCase kFates[] = {
    {"watched, a moment before a day", {}, true, 0, 86399, Fate::keep},
    {"watched, a day after its last event", {}, true, 0, 86400, Fate::expire},
    {"finished, a moment before the hour", {ended(kStart + 100)}, true, 0, 100 + 3599, Fate::keep},
    {"finished an hour ago", {ended(kStart + 100)}, true, 0, 100 + 3600, Fate::expire},
    {"finished an hour ago and unwatched", {ended(kStart + 100)}, false, 0, 3700, Fate::expire},
    {"never watched, ten minutes on", {}, false, 0, 600, Fate::rest},
    {"never watched, a moment before", {}, false, 0, 599, Fate::keep},
    {"watched still", {}, true, 0, 5000, Fate::keep},
    {"left 100 s in, ten minutes on", {}, true, 100, 700, Fate::rest},
    {"left 100 s in, a moment before", {}, true, 100, 699, Fate::keep},
};

void PrintTo(const FateCase& c, std::ostream* os) {
    *os << c.name;
}

class Fates : public testing::TestWithParam<FateCase> {};

TEST_P(Fates, FollowTheLifetimes) {
    const FateCase& c = GetParam();
    Room room = room_of(c.journal);
    if (c.watched) room.arrived(kHost);
    if (c.departed) room.departed(kHost, kStart + c.departed);
    EXPECT_EQ(room.fate(kStart + c.after), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Room, Fates, testing::ValuesIn(kFates),
                         [](const auto& info) { return identifier(info.param.name); });

TEST(Room, IsWatchedWhileAnyConnectionOfADeviceIsOpen) {
    Room room = room_of({});
    room.arrived(kHost);
    room.arrived(kHost); // a second connection
    room.departed(kHost, kStart + 10);
    EXPECT_EQ(room.fate(kStart + 10 + 600), Fate::keep);
    room.departed(kHost, kStart + 20);
    EXPECT_EQ(room.fate(kStart + 20 + 600), Fate::rest);
}

TEST(Room, IsKeptByTheStoreForWhatIsLeftOfItsLifetime) {
    Room room = room_of({});
    EXPECT_EQ(room.keep_seconds(keyed(0, {'2'}), kStart), 86400);
    EXPECT_EQ(room.keep_seconds(ended(kStart + 10), kStart + 10), 3600);
    room.apply(ended(kStart + 10), kStart + 10);
    EXPECT_EQ(room.keep_seconds(joined(kGuest, 2), kStart + 1010), 2600);
    EXPECT_EQ(room.keep_seconds(joined(kGuest, 2), kStart + 5000), 1); // never none
}

// A game nobody watches stops within its idle time and the sweep after it:
// by default within a minute.
TEST(Room, AGameNobodyWatchesStopsWithinAMinuteByDefault) {
    const Lifetimes defaults;
    EXPECT_LE(defaults.game_idle_seconds + sweep_seconds(defaults), 60);
    Room room("abcdefghijkmnpqrstuv", kStart, defaults, kStart);
    room.apply(Room::founding(kHost), kStart);
    room.arrived(kHost);
    room.departed(kHost, kStart + 5);
    EXPECT_EQ(room.fate(kStart + 5 + defaults.game_idle_seconds - 1), Fate::keep);
    EXPECT_EQ(room.fate(kStart + 5 + defaults.game_idle_seconds), Fate::rest);
}

TEST(Room, IsSweptOftenEnoughForItsShortestLifetime) {
    const struct {
        Lifetimes lifetimes;
        std::int64_t seconds;
    } cases[] = {
        {{.finished_seconds = 3600, .idle_seconds = 86400, .game_idle_seconds = 30}, 15},
        {{.finished_seconds = 3600, .idle_seconds = 86400, .game_idle_seconds = 600}, 60},
        {{.finished_seconds = 1, .idle_seconds = 86400, .game_idle_seconds = 600}, 1},
        {{.finished_seconds = 3600, .idle_seconds = 86400, .game_idle_seconds = 1}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sweep_seconds(c.lifetimes), c.seconds) << c.lifetimes.game_idle_seconds;
}

} // namespace
} // namespace rooms
