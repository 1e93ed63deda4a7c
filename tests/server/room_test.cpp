// The room's rules on their own: what each request from each device becomes
// (joins, seats, answers, take-seat, leave, quit, names, playing for an away
// seat, rematch), who answers which key wait, when the host's rights pass
// and a seat played for comes back, and when a room goes.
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

// Devices are plain words here, since the rules take any text for one. Only the test of journal
// lines needs 64-character ones.
const std::string kHost = "host";
const std::string kGuest = "guest";
const std::string kThird = "third";
const std::string kFourth = "fourth";
const std::string kNewcomer = "newcomer"; // the digest of a token just drawn
const std::string kWatcher = "watcher";   // connected, with no line in the journal
const std::string kStranger = "stranger"; // a device of another room

// Every time in these tests is counted from here, and the first game's seed is the same number.
constexpr std::int64_t kStart = 1'700'000'000;
// An hour for a finished room, a day for one where nothing happens, ten minutes for a game nobody
// watches. They are far enough apart that each test reaches one limit at a time.
constexpr Lifetimes kLifetimes{
    .finished_seconds = 3600, .idle_seconds = 86400, .game_idle_seconds = 600};

// These helpers set only the fields their kind of event uses. The rest keep their defaults, and
// since whole events are compared, a decision that fills in an extra field fails.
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
// The end carries its own time, and a finished room's lifetime is counted from that, not from when
// the event is applied.
Event ended(std::int64_t at) {
    return {.type = Event::end, .at = at};
}
Event plays(const std::string& device, int seat) {
    return {.type = Event::play, .device = device, .seat = seat};
}
Event hosts(const std::string& device) {
    return {.type = Event::host, .device = device};
}
Event seat_back(int seat) {
    return {.type = Event::back, .seat = seat};
}
// The seed comes first in the arguments, though the event's fields are set in the order they are
// declared, as designated initializers must be.
Event rematched(std::int64_t seed, std::int64_t at) {
    return {.type = Event::rematch, .at = at, .seed = seed};
}
Event renamed(const std::string& device, std::string name) {
    return {.type = Event::named, .device = device, .name = std::move(name)};
}
// Leaves ended at zero, so this is always a game still waiting for a key.
GameReport at(KeyWait kind, int player, std::int64_t number) {
    return {.kind = static_cast<std::int32_t>(kind), .player = player, .number = number};
}
// Only the ended mark is set; kind, player and number stay zero and name no wait.
GameReport game_over() {
    return {.ended = 1};
}
// Refusals of a key carry the wait the device answered, and the other refusals in these tests
// carry none.
Refusal refused(std::string reason, std::optional<std::int64_t> wait = std::nullopt) {
    return {std::move(reason), wait};
}

// A case's name as gtest takes it.
std::string identifier(const char* text) {
    // gtest takes only letters, digits and underscores in a test's name, so "too early: away 29 s"
    // becomes too_early__away_29_s. Names must also be unique, so two cases may not differ in
    // punctuation alone.
    std::string name;
    for (const char* p = text; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// A room its host made, with these events after the host's join.
Room room_of(const std::vector<Event>& events) {
    // Both times given to the room are the start, so its age and its idle time begin together.
    Room room("abcdefghijkmnpqrstuv", kStart, kLifetimes, kStart);
    room.apply(Room::founding(kHost), kStart);
    // Events are applied at the start even when they carry a later time of their own. They are not
    // checked by decide, so a test can build a journal that no request would lead to.
    for (const Event& e : events)
        room.apply(e, kStart);
    return room;
}

// Journals after the host's join, so the host is in seat 1 in each and the first guest in seat 2.
const std::vector<Event> kWithGuest = {joined(kGuest, 2)};
const std::vector<Event> kThreeSeated = {joined(kGuest, 2), joined(kThird, 3)};
const std::vector<Event> kFull = {joined(kGuest, 2), joined(kThird, 3), joined(kFourth, 4)};

// One request put to a room in a known state. The trailing fields have defaults, so a case gives
// them only when someone is gone or time has passed.
struct Case {
    const char* name;
    std::vector<Event> journal; // after the host's join
    // Empty when the game has not reported a wait, which is when keys, quitting and playing for a
    // seat are put off with Later.
    std::optional<GameReport> game;
    std::string device;
    Message request;
    Decision expected;
    std::vector<std::string> gone{}; // connected, then gone at the start
    std::int64_t after = 0;          // the request comes this long after the start
};

// The smallest finished room that still has a guest: the rematch cases need a seated device that
// is not the host.
const std::vector<Event> kSeatedThenEnded = {joined(kGuest, 2), ended(kStart)};

// Cases near a limit come in pairs. The guest in seat 2 goes at the start: a request to play for
// it is refused 29 s later and becomes a play event at 30 s. A rematch asked for in the very
// second the room was made gets the seed kStart + 1, because kStart was the last game's seed,
// while one 60 s later simply takes its own time. A request that needs no journal line, such as a
// watcher's name, is expected as an Aside.
const Case kCases[] = {
    // Joins and seats.
    {"the first guest takes seat 2", {}, {}, kNewcomer, Join{}, joined(kNewcomer, 2)},
    {"the next takes the lowest free seat",
     kWithGuest,
     {},
     kNewcomer,
     Join{},
     joined(kNewcomer, 3)},
    {"past the fourth a device watches, with no line",
     kFull,
     {},
     kNewcomer,
     Join{},
     Aside{Aside::watch}},
    {"a join carries its name",
     {},
     {},
     kNewcomer,
     Join{.room = "", .name = "Ben"},
     Event{.type = Event::join, .device = kNewcomer, .seat = 2, .name = "Ben"}},
    {"once the players are counted a device watches",
     {joined(kGuest, 2), keyed(0, {'3'})},
     {},
     kNewcomer,
     Join{},
     Aside{Aside::watch}},
    {"a finished room takes nobody new",
     kSeatedThenEnded,
     {},
     kNewcomer,
     Join{},
     Shut{4010, "the room has ended"}},
    {"take_seat once the players are counted",
     {joined(kGuest, 2), keyed(0, {'4'})},
     {},
     kGuest,
     TakeSeat{},
     refused("the players are counted: no seat is free")},
    {"a watcher takes no seat",
     kWithGuest,
     {},
     kWatcher,
     TakeSeat{},
     refused("a watcher joins again to take a seat")},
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
    {"the host may leave too", kWithGuest, {}, kHost, Leave{}, left(kHost)},
    {"a watcher leaves with no line", kWithGuest, {}, kWatcher, Leave{}, Aside{Aside::leave}},

    // Names: text of at most 20 characters, no control character.
    {"a name is kept", kWithGuest, {}, kGuest, Name{"Ben"}, renamed(kGuest, "Ben")},
    {"markup in a name is text",
     kWithGuest,
     {},
     kGuest,
     Name{"<b>Ben</b>"},
     renamed(kGuest, "<b>Ben</b>")},
    {"a name too long",
     kWithGuest,
     {},
     kGuest,
     Name{"Benedict Cumberbatch!"},
     refused("a name is at most 20 characters")},
    {"a name with a control character",
     kWithGuest,
     {},
     kGuest,
     Name{"Ben\x1b[31m"},
     refused("a name holds no control characters")},
    {"a watcher's name is kept with no line",
     kWithGuest,
     {},
     kWatcher,
     Name{"Cy"},
     Aside{Aside::rename}},

    // Playing for a seat whose device is away at its own key wait.
    {"a seat away 30 s is played for at its turn",
     kThreeSeated,
     at(KeyWait::roll, 2, 5),
     kThird,
     PlayFor{2},
     plays(kThird, 2),
     {kGuest},
     30},
    {"too early: away 29 s",
     kThreeSeated,
     at(KeyWait::roll, 2, 5),
     kThird,
     PlayFor{2},
     refused("seat 2's device has not been away 30 s"),
     {kGuest},
     29},
    {"a seat whose device is connected",
     kThreeSeated,
     at(KeyWait::roll, 2, 5),
     kThird,
     PlayFor{2},
     refused("seat 2's device has not been away 30 s"),
     {},
     300},
    {"not at the seat's own key wait",
     kThreeSeated,
     at(KeyWait::roll, 3, 5),
     kHost,
     PlayFor{2},
     refused("it is not seat 2's turn"),
     {kGuest},
     300},
    {"by a watcher",
     kThreeSeated,
     at(KeyWait::roll, 2, 5),
     kWatcher,
     PlayFor{2},
     refused("only a device with a seat in this room plays for another"),
     {kGuest},
     300},
    {"by a device of another room",
     kThreeSeated,
     at(KeyWait::roll, 2, 5),
     kStranger,
     PlayFor{2},
     refused("only a device with a seat in this room plays for another"),
     {kGuest},
     300},
    {"its own seat", kThreeSeated, at(KeyWait::roll, 2, 5), kGuest, PlayFor{2},
     refused("you answer seat 2 already")},
    {"a seat nobody holds is the host's already", kWithGuest, at(KeyWait::roll, 3, 7), kGuest,
     PlayFor{3}, refused("seat 3 is nobody's: the host plays it")},
    {"playing for a seat waits for the game",
     kThreeSeated,
     {},
     kThird,
     PlayFor{2},
     Later{},
     {kGuest},
     300},
    {"the host plays for the host's away seat",
     kThreeSeated,
     at(KeyWait::roll, 1, 2),
     kGuest,
     PlayFor{1},
     plays(kGuest, 1),
     {kHost},
     30},
    {"who plays for a seat answers its key waits",
     {joined(kGuest, 2), joined(kThird, 3), plays(kThird, 2)},
     at(KeyWait::roll, 2, 5),
     kThird,
     Key{5, {32}},
     keyed(5, {32})},
    {"its holder does not while played for",
     {joined(kGuest, 2), joined(kThird, 3), plays(kThird, 2)},
     at(KeyWait::roll, 2, 5),
     kGuest,
     Key{5, {32}},
     refused("it is player 2's turn", 5)},
    {"one away who played for a seat is played for in turn",
     {joined(kGuest, 2), joined(kThird, 3), plays(kThird, 2)},
     at(KeyWait::move, 2, 6),
     kHost,
     PlayFor{2},
     plays(kHost, 2),
     {kGuest, kThird},
     30},

    // Rematch: the host's rights holder starts it, once, after the end.
    {"the host's rematch starts the next game",
     kSeatedThenEnded,
     {},
     kHost,
     Rematch{1},
     rematched(kStart + 60, kStart + 60),
     {},
     60},
    {"a guest's rematch asks the host",
     kSeatedThenEnded,
     {},
     kGuest,
     Rematch{1},
     Event{.type = Event::ask, .device = kGuest}},
    {"a guest asks once",
     {joined(kGuest, 2), ended(kStart), Event{.type = Event::ask, .device = kGuest}},
     {},
     kGuest,
     Rematch{1},
     refused("a rematch is asked for once")},
    {"the rematch's seed is not the last game's, however soon it comes",
     kSeatedThenEnded,
     {},
     kHost,
     Rematch{1},
     rematched(kStart + 1, kStart)},
    {"a watcher's rematch",
     kSeatedThenEnded,
     {},
     kWatcher,
     Rematch{1},
     refused("a watcher asks for no rematch")},
    {"a rematch before the end",
     kWithGuest,
     {},
     kHost,
     Rematch{1},
     refused("the game is not over")},
    {"a rematch accepted once",
     {joined(kGuest, 2), ended(kStart), rematched(kStart + 5, kStart + 5)},
     {},
     kHost,
     Rematch{1},
     refused("game 1 is not the room's last")},
    {"the rematch of the next game, once it ends",
     {joined(kGuest, 2), ended(kStart), rematched(kStart + 5, kStart + 5), ended(kStart + 90)},
     {},
     kHost,
     Rematch{2},
     rematched(kStart + 100, kStart + 100),
     {},
     100},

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
    {"the host's rights passed: the new holder quits",
     {joined(kGuest, 2), joined(kThird, 3), hosts(kGuest)},
     at(KeyWait::roll, 2, 5),
     kGuest,
     Quit{},
     keyed(5, {'q'})},
    {"the host's rights passed: the old host does not",
     {joined(kGuest, 2), joined(kThird, 3), hosts(kGuest)},
     at(KeyWait::roll, 2, 5),
     kHost,
     Quit{},
     refused("only the host ends the game")},
    {"the host's rights passed: the new holder answers the title",
     {joined(kGuest, 2), hosts(kGuest)},
     at(KeyWait::title, 0, 0),
     kGuest,
     Key{0, {'2'}},
     keyed(0, {'2'})},
    {"quit waits for the game", kThreeSeated, {}, kHost, Quit{}, Later{}},
    {"quit after the end", {ended(kStart)}, {}, kHost, Quit{}, refused("the game is over")},
};

// Shows a failing case by its name instead of its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Each case runs as a test of its own, so one failure does not hide the others.
class Requests : public testing::TestWithParam<Case> {};

// Every device of the journal, and the watcher, connected; those in `gone`
// left again at the start.
void connect_all(Room& room, const std::vector<std::string>& gone) {
    // All five connect even where the journal gives them no seat; the rules must tell a connection
    // from a seat. The newcomer and the stranger are left out and so are unknown to the room.
    for (const std::string& d : {kHost, kGuest, kThird, kFourth, kWatcher})
        room.arrived(d);
    // They leave exactly at the start, so a case's after field is also the number of seconds they
    // have been away.
    for (const std::string& d : gone)
        room.departed(d, kStart);
}

TEST_P(Requests, BecomeTheirEventOrRefusal) {
    const Case& c = GetParam();
    // The journal comes first, then the connections, then the game's report. A report seen before
    // a device arrives would change when a seat played for comes back to it, as the test of that
    // rule shows.
    Room room = room_of(c.journal);
    connect_all(room, c.gone);
    // With no report the room has no wait to compare a request with.
    if (c.game) room.game_at(*c.game);
    // The decision is compared and not applied, so a case tests one step only.
    EXPECT_EQ(room.decide(c.device, c.request, kStart + c.after), c.expected);
}

// The function names each test after its case; without it gtest would only number them.
INSTANTIATE_TEST_SUITE_P(Room, Requests, testing::ValuesIn(kCases),
                         [](const auto& info) { return identifier(info.param.name); });

TEST(Room, AKeyKeptMovesTheGameOnAndJoinsTheRecord) {
    Room room = room_of({});
    room.game_at(at(KeyWait::title, 0, 0));
    room.apply(keyed(0, {'2'}), kStart);
    // Wait 1 is refused as neither past nor wrong: once wait 0 is answered the room does not know
    // where the game stands, so the key must wait.
    EXPECT_EQ(room.decide(kHost, Key{1, {32}}, kStart), Decision{Later{}}); // until it reports
    // The answer joins the record as soon as its event is applied, before the game reports again.
    EXPECT_EQ(room.answers(), (std::vector<Answer>{{0, {'2'}}}));
}

TEST(Room, OwesItsEndOnceItsGameHasEnded) {
    Room room = room_of({});
    room.game_at(at(KeyWait::win, 1, 30));
    // Standing at the win is not the end: the game still waits for a key there.
    EXPECT_EQ(room.due(kStart + 5), std::nullopt);
    room.game_at(game_over());
    // Losing the process must not wipe out the end it reported, or the room would never store it.
    room.game_lost(); // its process goes once it has said so
    // The end is given the time it is asked for, here 5 s after the start.
    EXPECT_EQ(room.due(kStart + 5), ended(kStart + 5));
    room.apply(ended(kStart + 5), kStart + 5);
    EXPECT_TRUE(room.ended());
    // Once the end is applied it is no longer owed, so asking again cannot write it twice.
    EXPECT_EQ(room.due(kStart + 6), std::nullopt);
}

// A game can be lost without having ended, and then the room forgets its wait.
TEST(Room, AGameLostStandsNowhere) {
    Room room = room_of({});
    room.game_at(at(KeyWait::roll, 1, 4));
    room.game_lost();
    EXPECT_EQ(room.game(), std::nullopt);
    // Wait 4 was the right one a moment ago. The key is put off, not refused, so it can be judged
    // once a game stands at a wait again.
    EXPECT_EQ(room.decide(kHost, Key{4, {32}}, kStart), Decision{Later{}});
}

TEST(Room, KnowsTheDevicesThatJoinedAndHaveNotLeft) {
    // A join with seat 0 is a device that only watches.
    const Room room = room_of({joined(kGuest, 2), joined(kThird, 0), left(kGuest)});
    EXPECT_TRUE(room.knows(kHost));
    EXPECT_TRUE(room.knows(kThird)); // a watcher
    // Leaving takes back what the join gave, so the guest is as unknown as a device that never
    // came.
    EXPECT_FALSE(room.knows(kGuest));
    EXPECT_FALSE(room.knows(kNewcomer));
    EXPECT_TRUE(room.is_host(kHost));
    EXPECT_FALSE(room.is_host(kThird));
}

TEST(Room, NamesEachSeatsHolder) {
    // The guest takes seat 4 on top of seat 2, and seat 3 stays empty between them.
    const Room room = room_of({joined(kGuest, 2), took(kGuest, 4), renamed(kGuest, "Ben")});
    // With seats 2 and 4 held, the lower one is given.
    EXPECT_EQ(room.seat_of(kGuest), 2);
    EXPECT_EQ(room.holder(4, kStart)->device, kGuest);
    // The name belongs to the device, so it shows at whichever of its seats is asked about.
    EXPECT_EQ(room.holder(2, kStart)->name, "Ben");
    // A seat nobody holds has no holder at all, which is not the same as the host's holder below,
    // who merely has an empty name.
    EXPECT_EQ(room.holder(3, kStart), std::nullopt);
    EXPECT_EQ(room.holder(1, kStart)->name, "");
    // Zero means no seat, for a device the journal does not know as well.
    EXPECT_EQ(room.seat_of(kWatcher), 0);
}

TEST(Room, TheTitlesCountGivesUpTheSeatsBeyondIt) {
    // All four seats are held, so that a count below four has one to give up.
    Room room = room_of(kFull);
    EXPECT_EQ(room.players(), 0);
    room.apply(keyed(0, {'x'}), kStart); // no count: the title reads on
    EXPECT_EQ(room.players(), 0);
    // The character 3 counts three players: seats 1 to 3 stay as they are and seat 4 is given up.
    room.apply(keyed(0, {'3'}), kStart);
    EXPECT_EQ(room.players(), 3);
    EXPECT_EQ(room.seat_of(kFourth), 0);
    EXPECT_TRUE(room.knows(kFourth)); // it watches, and may come back to do so
    EXPECT_EQ(room.seat_of(kThird), 3);
}

TEST(Room, TakesNoJoinPastItsDevices) {
    Room room = room_of(kWithGuest);
    // None of these fifteen has a line in the journal, and neither the host nor the guest is
    // connected, so it is connections that are counted here and not seats.
    for (int i = 0; i < 15; ++i)
        room.arrived("device " + std::to_string(i));
    // At fifteen connections there is still room for one, and seat 3 is the lowest free.
    EXPECT_EQ(room.decide(kNewcomer, Join{}, kStart), Decision{joined(kNewcomer, 3)});
    room.arrived(kGuest); // the sixteenth connection
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(room.decide(kNewcomer, Join{}, kStart), (Decision{Shut{4014, "the room is full"}}));
}

// The host's rights pass from a host away 30 s, gone or seatless to the
// next seat's holder that is connected, and only then.
TEST(Room, PassesTheHostsRightsToTheNextConnectedSeat) {
    Room room = room_of(kThreeSeated);
    // The host goes at the start. The fourth device and the watcher are connected as well, but
    // they hold no seat and must never be given the rights.
    connect_all(room, {kHost});
    EXPECT_EQ(room.due(kStart + 29), std::nullopt);
    // Asked at 10 s, the room names the moment when time alone will change something, so a caller
    // knows when to ask again.
    EXPECT_EQ(room.next_change(kStart + 10), kStart + 30);
    // Asking what is due changes nothing: until the event is applied the host keeps its rights,
    // and the next lines get new answers from the same room.
    EXPECT_EQ(room.due(kStart + 30), hosts(kGuest));
    // At 30 s the guest will have been gone for only 25 s, so it does not yet count as away, but
    // the rights go only to a device that is connected.
    room.departed(kGuest, kStart + 5);
    EXPECT_EQ(room.due(kStart + 30), hosts(kThird)); // the next connected seat
    room.departed(kThird, kStart + 5);
    EXPECT_EQ(room.due(kStart + 30), std::nullopt); // none to pass to
    room.arrived(kThird);
    EXPECT_EQ(room.due(kStart + 31), hosts(kThird)); // the first to come back
    // Applying the event is what moves the rights.
    room.apply(hosts(kThird), kStart + 31);
    EXPECT_TRUE(room.is_host(kThird));
    // The new host is connected, so nothing more is due.
    EXPECT_EQ(room.due(kStart + 32), std::nullopt);
    room.arrived(kHost); // they do not come back by themselves
    EXPECT_EQ(room.due(kStart + 33), std::nullopt);
    EXPECT_TRUE(room.is_host(kThird));
}

TEST(Room, PassesTheHostsRightsWhenTheHostLeaves) {
    Room room = room_of(kThreeSeated);
    connect_all(room, {});
    // The host is still connected here. Leaving gives up its seat, so the rights pass at once,
    // without the 30 s wait.
    room.apply(left(kHost), kStart);
    EXPECT_EQ(room.due(kStart), hosts(kGuest));
    room.apply(hosts(kGuest), kStart);
    room.game_at(at(KeyWait::roll, 1, 4)); // the seat it left is the host's to play
    // Seat 1 is now nobody's, and the new host answers for it with the key that the old one would
    // have sent.
    EXPECT_EQ(room.decide(kGuest, Key{4, {32}}, kStart), Decision{keyed(4, {32})});
}

TEST(Room, ReadByTheSoleServerCountsEveryDeviceGoneUntilItComesBack) {
    Room room = room_of(kThreeSeated);
    // A journal holds no connections, so after a restart every device is counted as gone since
    // this moment and gets the same 30 s to come back.
    room.gone_since(kStart);
    room.arrived(kThird);
    // The guest in seat 2 comes first in order but has not come back, so the third device gets the
    // rights.
    EXPECT_EQ(room.due(kStart + 30), hosts(kThird));
    EXPECT_FALSE(room.holder(2, kStart + 30)->connected);
    // Thirty seconds after gone_since the guest is both not connected and away; the third device,
    // which came back, is neither.
    EXPECT_TRUE(room.holder(2, kStart + 30)->away);
    EXPECT_TRUE(room.holder(3, kStart + 30)->connected);
}

// A holder that comes back answers its seat again from the next key wait.
TEST(Room, GivesASeatPlayedForBackAtItsHoldersNextKeyWait) {
    // The third device already plays for seat 2, whose holder is gone at the start. Three rooms
    // follow, which differ only in where the game stands when the guest comes back.
    Room room = room_of({joined(kGuest, 2), joined(kThird, 3), plays(kThird, 2)});
    connect_all(room, {kGuest});
    room.game_at(at(KeyWait::roll, 2, 5));
    EXPECT_EQ(room.due(kStart + 100), std::nullopt); // away still
    room.arrived(kGuest);                            // back during its own key wait
    EXPECT_EQ(room.due(kStart + 100), std::nullopt); // that wait is still played for
    // Wait 5 is answered, so the turn the guest came back to is over.
    room.apply(keyed(5, {32}), kStart + 100);
    room.game_at(at(KeyWait::move, 2, 6));
    // At wait 6, again seat 2's, the guest has seen the whole wait, so the seat is due back.
    EXPECT_EQ(room.due(kStart + 101), seat_back(2));
    room.apply(seat_back(2), kStart + 101);
    // Only after the back event is applied does the guest's key count again.
    EXPECT_EQ(room.decide(kGuest, Key{6, {32}}, kStart + 101), Decision{keyed(6, {32})});

    Room other = room_of({joined(kGuest, 2), joined(kThird, 3), plays(kThird, 2)});
    connect_all(other, {kGuest});
    // The game is at seat 3's wait, so there is no answer under way for seat 2 that giving it back
    // could cut off.
    other.game_at(at(KeyWait::roll, 3, 9));
    other.arrived(kGuest); // back at another seat's key wait: at once
    EXPECT_EQ(other.due(kStart + 100), seat_back(2));

    // Back between key waits: the wait it first sees, the game's next, is
    // still played for, though the game stood at another of its seat's.
    Room between = room_of({joined(kGuest, 2), joined(kThird, 3), plays(kThird, 2)});
    connect_all(between, {kGuest});
    between.game_at(at(KeyWait::roll, 2, 5));
    // Answering wait 5 before the guest arrives leaves the game between waits, with no report to
    // judge its return by.
    between.apply(keyed(5, {32}), kStart + 100);
    between.arrived(kGuest);
    EXPECT_EQ(between.due(kStart + 100), std::nullopt);
    // Wait 6 is the first one reported since the guest came back, and so it counts as the wait it
    // came back to.
    between.game_at(at(KeyWait::move, 2, 6));
    EXPECT_EQ(between.due(kStart + 100), std::nullopt);
    // The device that plays for the seat may therefore still answer it, and is not refused halfway
    // through.
    EXPECT_EQ(between.decide(kThird, Key{6, {32}}, kStart + 100), Decision{keyed(6, {32})});
    between.apply(keyed(6, {32}), kStart + 100);
    between.game_at(at(KeyWait::roll, 3, 7));
    // The next wait is seat 3's, and now the seat is due back, as in the second room.
    EXPECT_EQ(between.due(kStart + 101), seat_back(2));
}

TEST(Room, StartsTheRematchAfreshWithTheSameSeatsAndNames) {
    // The first game has a name, a count and two answers, so the test can tell what a rematch
    // clears from what it keeps.
    Room room = room_of({joined(kGuest, 2), renamed(kGuest, "Ben"), keyed(0, {'2'}), keyed(1, {32}),
                         ended(kStart + 50)});
    EXPECT_EQ(room.game_number(), 1);
    // The seed and the time are the same number here, as they are when the rematch comes later
    // than the last seed.
    room.apply(rematched(kStart + 60, kStart + 60), kStart + 60);
    EXPECT_EQ(room.game_number(), 2);
    EXPECT_EQ(room.seed(), kStart + 60);
    EXPECT_FALSE(room.ended());
    // The count is cleared with the answers: the new game shows its title again and asks for it
    // anew.
    EXPECT_EQ(room.players(), 0);
    EXPECT_TRUE(room.answers().empty());
    EXPECT_EQ(room.holder(2, kStart)->name, "Ben");
    EXPECT_TRUE(room.is_host(kHost));
    // The room was finished, which allowed it an hour. A rematch makes it a running one, so it is
    // kept for the full day of 86400 s again.
    EXPECT_EQ(room.keep_seconds(rematched(kStart + 60, kStart + 60), kStart + 60), 86400);
}

// What a name may be: at most 20 characters of UTF-8 text, no control
// character, no blank at either end. Markup is text like any other.
TEST(Room, TakesANameOnlyOfItsRules) {
    // A null reason means the name is taken. The script name has 25 characters and is refused for
    // its length, not its markup, while the shorter bold one passes. The C1 case is written as two
    // literals because a hex escape would take the following letter a as one more digit. The bytes
    // c2 a0 are a no-break space, which counts as a blank at the end.
    const std::pair<std::string, const char*> cases[] = {
        {"Ana", nullptr},
        {"", nullptr},
        {std::string(20, 'a'), nullptr},
        {std::string(21, 'a'), "a name is at most 20 characters"},
        {"Zoë & Jo", nullptr},
        {"<b>Ana</b>", nullptr},
        {"<script>alert(1)</script>", "a name is at most 20 characters"},
        {"\xf0\x9f\xa6\x86\xf0\x9f\xa6\x86", nullptr}, // two ducks: two characters
        {"Ana\x01", "a name holds no control characters"},
        {"A\nna", "a name holds no control characters"},
        {"A\tna", "a name holds no control characters"},
        {"Ana\x7f", "a name holds no control characters"},
        {"An\xc2\x85"
         "a",
         "a name holds no control characters"}, // C1
        {" Ana", "a name has no blank at either end"},
        {"Ana\xc2\xa0", "a name has no blank at either end"},
        {"An a", nullptr},
        {"\xff", "a name is UTF-8 text"},
        {"\xc0\xaf", "a name is UTF-8 text"},     // overlong
        {"\xed\xa0\x80", "a name is UTF-8 text"}, // a surrogate
        {"\xe2\x82", "a name is UTF-8 text"},     // cut short
    };
    for (const auto& [name, problem] : cases)
        EXPECT_EQ(name_problem(name), problem ? std::optional<std::string>(problem) : std::nullopt)
            << testing::PrintToString(name);
    // Each duck is one character of four bytes: twenty of them are 80 bytes and allowed, one more
    // is refused, so the limit counts characters and not bytes.
    std::string twenty_ducks;
    for (int i = 0; i < 20; ++i)
        twenty_ducks += "\xf0\x9f\xa6\x86";
    EXPECT_EQ(name_problem(twenty_ducks), std::nullopt);
    EXPECT_EQ(name_problem(twenty_ducks + "\xf0\x9f\xa6\x86"), "a name is at most 20 characters");
}

// Every kind of event as its journal line, and back.
TEST(Room, KeepsEveryEventAsALineOfItsOwn) {
    // Written out in a line, a device must have the form of a digest: 64 hex digits. The plain
    // words used above would not be read back.
    const std::string d(64, 'a');
    // The kinds with optional or odd parts: a join with and without a name, an empty name, one
    // beyond ASCII, and a rematch whose seed and time differ so that swapping them would show.
    const Event cases[] = {
        joined(d, 2),
        Event{.type = Event::join, .device = d, .seat = 1, .name = "<b>Ana</b>"},
        renamed(d, ""),
        renamed(d, "Zoë"),
        hosts(d),
        plays(d, 3),
        seat_back(3),
        rematched(1734703260, 1734703261),
        Event{.type = Event::ask, .device = d},
    };
    for (const Event& event : cases) {
        const std::string line = to_line(event);
        // Reading back what was written must give an equal event, or a room would change across a
        // restart.
        EXPECT_EQ(parse_line(line), event) << line;
    }
    // Names are stored as hex, two digits a byte: 3c, 62 and 3e are the three characters of <b>. A
    // blank in a name thus cannot split the line's fields.
    EXPECT_EQ(to_line(renamed(d, "<b>")), "name " + d + " 3c623e");
    // The dash holds the place of an empty name, which would otherwise leave the line a field
    // short.
    EXPECT_EQ(to_line(renamed(d, "")), "name " + d + " -");
    // The seat comes before the device here, while a join has them the other way round.
    EXPECT_EQ(to_line(plays(d, 3)), "play 3 " + d);
    EXPECT_EQ(parse_line("join " + d + " 2"), joined(d, 2)); // a journal of the first version
    // In order: a name that decodes to an escape character, half a byte of hex, a seat past 4, a
    // seat below 1, a rematch with one number of its two, a device that is no digest, and a name
    // with a line feed. A name read from the journal is held to the same rules as one sent by a
    // device.
    const std::vector<std::string> bad_lines = {
        "name " + d + " 1b5b", "name " + d + " 0", "play 5 " + d,        "back 0",
        "rematch 1",           "host nobody",      "name " + d + " 0a41"};
    for (const std::string& bad : bad_lines)
        EXPECT_EQ(parse_line(bad), std::nullopt) << bad;
}

// When a room goes: a finished one an hour after its end, another a day after
// anything happened in it; one nobody watches rests after ten minutes.
struct FateCase {
    const char* name;
    std::vector<Event> journal;
    bool watched;              // a device is connected from the start
    // Used only together with watched, since a device has to arrive before it can leave.
    std::int64_t departed = 0; // seconds after the start the last device left (0: never)
    std::int64_t after;        // seconds after the start
    Fate expected;
};

// Each limit is tried at its last second and at the next. A game that ended at 100 s is kept at
// 3699 s and expires at 3700 s; one whose last device left at 100 s rests at 700 s. The finished,
// unwatched room has passed both limits at 3700 s, and expiring wins over resting. A connected
// device does not save a room: after a day with no event it expires all the same.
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

// Names the failing case in gtest's output.
void PrintTo(const FateCase& c, std::ostream* os) {
    *os << c.name;
}

class Fates : public testing::TestWithParam<FateCase> {};

TEST_P(Fates, FollowTheLifetimes) {
    const FateCase& c = GetParam();
    Room room = room_of(c.journal);
    // When nobody ever arrives, the ten minutes are counted from the room's start.
    if (c.watched) room.arrived(kHost);
    // Zero means the device never leaves, so a case cannot have it leave in the very first second.
    if (c.departed) room.departed(kHost, kStart + c.departed);
    EXPECT_EQ(room.fate(kStart + c.after), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Room, Fates, testing::ValuesIn(kFates),
                         [](const auto& info) { return identifier(info.param.name); });

TEST(Room, IsWatchedWhileAnyConnectionOfADeviceIsOpen) {
    Room room = room_of({});
    room.arrived(kHost);
    // The room must count the connections of one device: if it only noted that the device was
    // there, the first departure would leave the room unwatched.
    room.arrived(kHost); // a second connection
    room.departed(kHost, kStart + 10);
    // 600 s have passed since the first connection closed, but the second is still open.
    EXPECT_EQ(room.fate(kStart + 10 + 600), Fate::keep);
    room.departed(kHost, kStart + 20);
    // The idle time runs from the departure of the last connection, at 20 s, so the game rests at
    // 620 s.
    EXPECT_EQ(room.fate(kStart + 20 + 600), Fate::rest);
}

TEST(Room, IsKeptByTheStoreForWhatIsLeftOfItsLifetime) {
    Room room = room_of({});
    // A room still being played is kept for its whole idle time from each event, since each one
    // starts the day again.
    EXPECT_EQ(room.keep_seconds(keyed(0, {'2'}), kStart), 86400);
    // The end has not been applied yet. The event being written decides, so the store learns of
    // the shorter life with the end's own line.
    EXPECT_EQ(room.keep_seconds(ended(kStart + 10), kStart + 10), 3600);
    room.apply(ended(kStart + 10), kStart + 10);
    // The end was at 10 s and it is now 1010 s, so 1000 of the 3600 seconds are used and 2600 are
    // left. A later event does not lengthen a finished room's life.
    EXPECT_EQ(room.keep_seconds(joined(kGuest, 2), kStart + 1010), 2600);
    // By now 4990 s have passed since the end, more than the hour, and the result is held at 1
    // instead of going to zero or below.
    EXPECT_EQ(room.keep_seconds(joined(kGuest, 2), kStart + 5000), 1); // never none
}

// A game nobody watches stops within its idle time and the sweep after it:
// by default within a minute.
TEST(Room, AGameNobodyWatchesStopsWithinAMinuteByDefault) {
    const Lifetimes defaults;
    // The worst case is a game that becomes idle just after a sweep: it waits out its idle time
    // and then nearly a whole sweep more, so the sum of the two is what must stay within 60.
    EXPECT_LE(defaults.game_idle_seconds + sweep_seconds(defaults), 60);
    Room room("abcdefghijkmnpqrstuv", kStart, defaults, kStart);
    room.apply(Room::founding(kHost), kStart);
    room.arrived(kHost);
    room.departed(kHost, kStart + 5);
    // The last device left at 5 s, and the game is kept up to the last second before its idle time
    // is over.
    EXPECT_EQ(room.fate(kStart + 5 + defaults.game_idle_seconds - 1), Fate::keep);
    EXPECT_EQ(room.fate(kStart + 5 + defaults.game_idle_seconds), Fate::rest);
}

TEST(Room, IsSweptOftenEnoughForItsShortestLifetime) {
    // The expected values are half the shortest lifetime, held between 1 and 60 seconds: 30 gives
    // 15, 600 would give 300 and is held to 60, and 1 is not halved to nothing. The third row has
    // its shortest lifetime in the finished time, so all the lifetimes must be looked at and not
    // just the game's.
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
