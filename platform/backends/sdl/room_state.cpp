// Every message from the server is read strictly before anything of it is
// taken: its type's fields and their ranges, names as the protocol has
// them, keys as the game reads them. A type this version does not know is
// passed over, as the page does, so that a later server may add one.
#include "platform/backends/sdl/room_state.h"

#include <nlohmann/json.hpp>

namespace pc::sdl {
namespace {

using nlohmann::json;

// More keys than any game reads: a game's keys are kept by its server, and
// a device takes no more than this of one.
constexpr std::size_t kMaxKeys = 100000;
// The deepest a server's message goes: a seat's stand-in inside a seat
// inside the seats inside the message.
constexpr int kMaxDepth = 4;
// Counted in code points, not bytes; name_of allows four bytes for each.
constexpr std::size_t kMaxName = 20;
constexpr std::size_t kMaxReason = 300;
constexpr std::size_t kTokenLength = 26;
constexpr std::string_view kTokenAlphabet = "abcdefghijkmnpqrstuvwxyz23456789";

// Thrown by the readers below at the first thing wrong and caught in RoomState::received, which
// hands why on as the problem.
struct Broken {
    std::string why;
};

// Nesting deeper than any message of the protocol, counted outside strings.
bool too_deep(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and brackets after it are still taken as text.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// The reference points into m, so m must outlive it.
const json& field(const json& m, const char* name) {
    const auto at = m.find(name);
    if (at == m.end()) throw Broken{std::string("no \"") + name + "\""};
    return *at;
}

// low and high are both allowed. high must not be negative, as it is cast to unsigned below. A
// number written with a fraction, such as 3.0, is not an integer here.
std::int64_t integer(const json& m, const char* name, std::int64_t low, std::int64_t high) {
    const json& v = field(m, name);
    if (!v.is_number_integer()) throw Broken{std::string("\"") + name + "\" is not an integer"};
    const std::int64_t n = v.get<std::int64_t>();
    // A number above INT64_MAX turns negative when read as signed: 9223372036854775808 becomes
    // INT64_MIN. Comparing it unsigned refuses it whatever low is.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(high))
        throw Broken{std::string("\"") + name + "\" is out of range"};
    if (n < low || n > high) throw Broken{std::string("\"") + name + "\" is out of range"};
    return n;
}

bool boolean(const json& m, const char* name) {
    const json& v = field(m, name);
    if (!v.is_boolean()) throw Broken{std::string("\"") + name + "\" is not true or false"};
    return v.get<bool>();
}

std::string text(const json& m, const char* name, std::size_t most) {
    const json& v = field(m, name);
    if (!v.is_string()) throw Broken{std::string("\"") + name + "\" is not a string"};
    std::string s = v.get<std::string>();
    // Measured in bytes of UTF-8, unlike the limit in name_fault.
    if (s.size() > most) throw Broken{std::string("\"") + name + "\" is too long"};
    return s;
}

// What is wrong with a name, or "": at most 20 characters (code points of
// well-formed UTF-8), none of them a control character (C0, DEL, C1).
std::string name_fault(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++count) {
        const auto lead = static_cast<unsigned char>(s[i]);
        // How many bytes follow the lead byte. 0x80 to 0xC1 cannot begin a character in valid
        // UTF-8, nor can 0xF5 and above, so they give -1.
        const int more = lead < 0x80                   ? 0
                         : lead >= 0xC2 && lead < 0xE0 ? 1
                         : lead >= 0xE0 && lead < 0xF0 ? 2
                         : lead >= 0xF0 && lead < 0xF5 ? 3
                                                       : -1;
        // The last byte of the character must lie inside the string, so the loop below can read
        // s[i + k] without a check of its own.
        if (more < 0 || i + static_cast<std::size_t>(more) >= s.size())
            return "a name that is not UTF-8";
        // The shifted mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three
        // bytes more. For C3 A9, 0xC3 gives 3, and 3 << 6 with 0x29 gives 0xE9.
        std::uint32_t cp = more == 0 ? lead : lead & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xC0) != 0x80) return "a name that is not UTF-8";
            cp = (cp << 6) | (next & 0x3F);
        }
        // Tested on the decoded value because the C1 controls take two bytes in UTF-8, C2 80 to C2
        // 9F, and no single byte would show them.
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return "a name with a control character";
        i += 1 + static_cast<std::size_t>(more);
    }
    if (count > kMaxName) return "a name longer than 20 characters";
    return "";
}

// A player's name as the server sends it. It is only ever shown.
std::string name_of(const json& m) {
    // 80 bytes hold 20 characters of the longest kind, four bytes each; name_fault then counts the
    // characters themselves.
    std::string s = text(m, "name", kMaxName * 4);
    if (const std::string fault = name_fault(s); !fault.empty()) throw Broken{fault};
    return s;
}

std::string room_code_of(const json& m) {
    std::string code = text(m, "room", 64);
    if (!is_room_code(code)) throw Broken{"\"room\" is not a room's code"};
    return code;
}

// from is where the codes begin: 1 in a room message's keys, whose first element is the wait, and
// 0 in a key message. It must not be greater than the list's size, or count would wrap round.
KeyCodeList codes_of(const json& list, std::size_t from) {
    const std::size_t count = list.size() - from;
    if (count != 1 && count != 2) throw Broken{"a key is one code, or 0 and a scan code"};
    KeyCodeList codes;
    for (std::size_t i = from; i < list.size(); ++i) {
        if (!list[i].is_number_integer()) throw Broken{"a key's code is not an integer"};
        const std::int64_t c = list[i].get<std::int64_t>();
        const bool scan_code_lead = count == 2 && i == from;
        // Of two codes the first must be 0; any other code is 1 to 255. So [57, 13] read from 1
        // gives {13}, [57, 0, 72] gives {0, 72}, and a lone 0 is refused.
        if (scan_code_lead ? c != 0 : (c < 1 || c > 255))
            throw Broken{"a key's code is out of range"};
        codes.push_back(static_cast<int>(c));
    }
    return codes;
}

// Filled completely before RoomState copies from it, so a fault in a late field leaves the seats
// known so far as they were.
struct People {
    std::array<std::optional<Seat>, 4> seats{};
    int players = 0;
    int watchers = 0;
    bool host = false;
    int host_seat = 1;
};

Seat seat_of(const json& s) {
    if (!s.is_object()) throw Broken{"a seat is not an object or null"};
    Seat seat;
    seat.name = name_of(s);
    seat.connected = boolean(s, "connected");
    seat.away = boolean(s, "away");
    seat.yours = boolean(s, "yours");
    // A missing played_by and a null one mean the same: nobody plays for this seat, and the played
    // fields keep their defaults.
    if (const auto by = s.find("played_by"); by != s.end() && !by->is_null()) {
        if (!by->is_object()) throw Broken{"\"played_by\" is not an object"};
        seat.played = true;
        seat.played_name = name_of(*by);
        seat.played_seat = static_cast<int>(integer(*by, "seat", 1, 4));
        seat.played_away = boolean(*by, "away");
        seat.played_yours = boolean(*by, "yours");
    }
    return seat;
}

People people_of(const json& m) {
    const json& list = field(m, "seats");
    if (!list.is_array() || list.size() != 4) throw Broken{"\"seats\" is not a list of four"};
    People p;
    for (std::size_t i = 0; i < 4; ++i)
        if (!list[i].is_null()) p.seats[i] = seat_of(list[i]);
    p.players = static_cast<int>(integer(m, "players", 0, 4));
    // The range lets 1 through, but the count is either 0 or 2 to 4.
    if (p.players == 1) throw Broken{"\"players\" is out of range"};
    p.watchers = static_cast<int>(integer(m, "watchers", 0, 1 << 20));
    p.host = boolean(m, "host");
    p.host_seat = static_cast<int>(integer(m, "host_seat", 1, 4));
    return p;
}

std::string dumped(const json& m) {
    // Without the replace handler dump throws on a string that is not valid UTF-8; with it the bad
    // bytes become U+FFFD. The -1 keeps the message on one line.
    return m.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

std::string_view piece_colour(int seat) {
    static constexpr std::array<std::string_view, 4> kColours = {"light magenta", "black",
                                                                 "light cyan", "white"};
    return seat >= 1 && seat <= 4 ? kColours[seat - 1] : "";
}

std::optional<std::string> player_name(std::string_view typed, std::string& why) {
    // Only blanks and tabs at the ends go; a tab inside the name stays and is refused as a control
    // character.
    const std::size_t first = typed.find_first_not_of(" \t");
    const std::size_t last = typed.find_last_not_of(" \t");
    const std::string_view name =
        first == std::string_view::npos ? "" : typed.substr(first, last - first + 1);
    // why is emptied on success too. A name of nothing but blanks becomes "", which has no fault,
    // so the result is an empty name and not nullopt.
    why = name_fault(name);
    if (!why.empty()) return std::nullopt;
    return std::string(name);
}

// room_ is copied from address_, not from the parameter, which has been moved from by then. This
// relies on address_ being declared before room_. For an invite room_ starts empty.
RoomState::RoomState(RoomAddress address, std::string name)
    : address_(std::move(address)), name_(std::move(name)), room_(address_.room) {}

std::string RoomState::greeting(const std::string& token) const {
    json m = {{"name", name_}};
    // An empty room_ means an invite whose welcome has not come yet, and a token is of no use
    // without a room to name. Once welcomed, the room's code takes the invite's place on later
    // connections.
    if (room_.empty()) {
        m["type"] = "join";
        m["invite"] = address_.invite;
    } else if (!token.empty()) {
        m["type"] = "rejoin";
        m["room"] = room_;
        m["token"] = token;
    } else {
        m["type"] = "join";
        m["room"] = room_;
    }
    return dumped(m);
}

Heard RoomState::received(std::string_view message) {
    Heard heard;
    if (too_deep(message)) {
        heard.problem = "a message nested deeper than the protocol's";
        return heard;
    }
    // The false turns exceptions off, so text that is not JSON comes back as a discarded value,
    // tested next.
    const json m = json::parse(message, nullptr, false);
    if (m.is_discarded() || !m.is_object()) {
        heard.problem = "a message that is not a JSON object";
        return heard;
    }
    // Each branch reads and checks its fields first and changes the members afterwards, so a
    // Broken thrown on the way leaves the state as it was.
    try {
        const std::string type = text(m, "type", 32);
        if (type == "welcome") {
            if (integer(m, "v", 0, 1000) != 2) throw Broken{"a welcome for another version"};
            const std::string room = room_code_of(m);
            // After an invite any room is accepted, as none is known yet; from then on each
            // welcome must name the same one.
            if (!room_.empty() && room != room_) throw Broken{"a welcome to another room"};
            if (const auto t = m.find("token"); t != m.end()) {
                const std::string token = text(m, "token", 64);
                if (token.size() != kTokenLength ||
                    token.find_first_not_of(kTokenAlphabet) != std::string::npos)
                    throw Broken{"\"token\" is not a seat's token"};
                heard.token = token;
            }
            // From here the state is connected, but may_answer stays false until a wait message
            // arrives, since lost has cleared the old one.
            room_ = room;
            connected_ = true;
            heard.welcomed = true;
        } else if (type == "room") {
            // Before an invite's welcome room_ is empty, which no valid code equals, so a room
            // message that comes too early is refused.
            if (room_code_of(m) != room_) throw Broken{"the state of another room"};
            // Starts at 1 because 0 in game_ stands for no game heard of yet.
            const std::int64_t game = integer(m, "game", 1, INT64_MAX);
            const std::int64_t seed = integer(m, "seed", 0, INT64_MAX);
            const json& keys = field(m, "keys");
            if (!keys.is_array() || keys.size() > kMaxKeys)
                throw Broken{"\"keys\" is not a game's keys"};
            std::vector<KeyCodeList> all;
            for (const json& k : keys) {
                // The wait in front of a key is checked but not kept; only the codes after it go
                // on to the game.
                if (!k.is_array() || k.size() < 2 || !k[0].is_number_integer() ||
                    k[0].get<std::int64_t>() < 0)
                    throw Broken{"a key is not [wait, code] or [wait, 0, scan code]"};
                all.push_back(codes_of(k, 1));
            }
            const bool ended = boolean(m, "ended");
            const People p = people_of(m);
            // Another game starts its keys from the beginning, and the old wait, answer and end
            // must not be taken for the new game's. The first game heard of is not a next game.
            if (game_ != 0 && game != game_) {
                heard.next_game = true;
                keys_heard_ = 0;
                wait_.reset();
                answered_ = -1;
                ended_ = false;
            }
            // Cannot throw after the reset above, since keys_heard_ is then 0; it throws only
            // while nothing has been changed.
            if (all.size() < keys_heard_) throw Broken{"a game with fewer keys than were heard"};
            game_ = game;
            seed_ = seed;
            // The message lists the game's keys from its start, so those already handed out are
            // skipped: with 5 heard and 8 listed, the last 3 go to the caller.
            heard.keys.assign(all.begin() + static_cast<std::ptrdiff_t>(keys_heard_), all.end());
            keys_heard_ = all.size();
            seats_ = p.seats;
            players_ = p.players;
            watchers_ = p.watchers;
            host_ = p.host;
            host_seat_ = p.host_seat;
            // Once over, a game stays over even if a later room message says otherwise; only
            // another game clears this.
            ended_ = ended_ || ended;
            heard.caught_up = true;
        } else if (type == "wait") {
            ServerWait w;
            w.wait = integer(m, "wait", 0, INT64_MAX);
            w.kind = text(m, "kind", 32);
            w.player = static_cast<int>(integer(m, "player", 0, 4));
            wait_ = w;
            answered_ = -1; // the same wait again: the key changed nothing
        } else if (type == "key") {
            // Called only for its checks: the key message must name a wait, but the number is not
            // used.
            integer(m, "wait", 0, INT64_MAX);
            const json& codes = field(m, "codes");
            if (!codes.is_array()) throw Broken{"\"codes\" is not a list"};
            // Keeps keys that come singly under the same limit as a room message's list.
            if (keys_heard_ >= kMaxKeys) throw Broken{"more keys than a game reads"};
            heard.keys.push_back(codes_of(codes, 0));
            ++keys_heard_;
        } else if (type == "seats") {
            // Changes who sits where and who is host, which may change who answers the current
            // wait; the wait and the keys stay.
            const People p = people_of(m);
            seats_ = p.seats;
            players_ = p.players;
            watchers_ = p.watchers;
            host_ = p.host;
            host_seat_ = p.host_seat;
        } else if (type == "refused") {
            heard.refused = text(m, "reason", kMaxReason);
            if (const auto w = m.find("wait");
                w != m.end() && w->is_number_integer() && w->get<std::int64_t>() == answered_)
                answered_ = -1; // a refused key changed nothing: the wait is still to answer
        } else if (type == "ended") {
            ended_ = true;
        }
    } catch (const Broken& broken) {
        // A problem is reported alone, with no keys or token beside it.
        heard = Heard{};
        heard.problem = broken.why;
    }
    return heard;
}

// keys_heard_, the game and the seats stay, so that the room message of the next connection brings
// just the keys missed in between.
void RoomState::lost() {
    connected_ = false;
    wait_.reset();
}

// As the page has them: some closes end the room for this device, 4011
// (nothing was kept, come back) never does, and once the game is over only a
// lost connection and 4011 are worth coming back from.
Closing RoomState::closed(int code, const std::string& reason) const {
    // The server's own words where it gave some; several codes below have a fixed text instead.
    const std::string said = reason.empty() ? "the connection was closed" : reason;
    switch (code) {
    case 4003:
        return {true, true, "this device has no seat in this room any more"};
    case 4004:
        // The server's reason is shown only while joining by an invite; once the room's code is
        // known the text is fixed.
        return {true, true, room_.empty() && !reason.empty() ? reason : "no such room"};
    case 4010:
        return {true, true, reason.empty() ? "the room has ended" : reason};
    case 4014:
        // Final, but the token is kept, unlike in the cases above.
        return {true, false, "the room is full"};
    case 4015:
        return {true, false,
                "this program is older than the room's server (it speaks " +
                    std::string(kRoomsProtocol) + ")"};
    case 1000:
    case 4012:
    case 4013:
        return {true, false, said};
    case 1007:
        // Taken as a refusal of the invite only while the room is still unknown. Later the code is
        // treated like any other, by the rule at the end.
        if (room_.empty())
            return {true, false, "this server takes no invite codes (it says: " + reason + ")"};
        break;
    case 1006:
    case 4011:
        return {false, false, said};
    default:
        break;
    }
    // For the remaining codes the game decides: worth coming back while it runs, final once it has
    // ended.
    return {ended_, false, said};
}

bool RoomState::answers(int player) const {
    // Player 0 and numbers out of range give an empty seat, just as a seat nobody holds does, and
    // the host answers for them.
    const auto& seat = player >= 1 && player <= 4 ? seats_[player - 1] : std::nullopt;
    if (!seat) return host_;
    // While another device plays for a seat, that device answers and the seat's own does not.
    return seat->played ? seat->played_yours : seat->yours;
}

bool RoomState::may_answer(std::int64_t local_wait) const {
    // The local game may still be working through keys while the server is ahead: with the server
    // at wait 12 and the game at 10 this is false until the game gets to 12. answered_ stops a
    // second key for the same wait.
    return !ended_ && connected_ && wait_ && wait_->wait == local_wait &&
           answered_ != wait_->wait && answers(wait_->player);
}

std::optional<std::string> RoomState::answer(std::int64_t local_wait, const KeyCodeList& codes) {
    if (!may_answer(local_wait)) return std::nullopt;
    // Marked as soon as the message is made. The wait opens again when it is refused, when the
    // server sends a wait message, or when another game begins.
    answered_ = local_wait;
    return dumped(json{{"type", "key"}, {"wait", local_wait}, {"codes", codes}});
}

// Goes by the seats a device owns: one that only plays for somebody else's seat still counts as
// watching.
bool RoomState::watching() const {
    for (const auto& seat : seats_)
        if (seat && seat->yours) return false;
    return true;
}

std::string RoomState::shown_name(int seat) const {
    // seat must be 1 to 4, as nothing here checks it: turn tests the player first, host_seat_ is
    // read within that range, and standing counts through it.
    const auto& s = seats_[seat - 1];
    return s && !s->name.empty() ? s->name : "Player " + std::to_string(seat);
}

// Whose turn it is: the seat's; for the opening screens and a seat nobody
// holds, the host's.
std::string RoomState::turn() const {
    // Asked before connected_, which gone clears too; otherwise a closed room would read as
    // reconnecting.
    if (!gone_.empty()) return gone_;
    if (!connected_) return "Reconnecting\u2026";
    if (ended_) return "The game is over";
    if (!wait_) return "";
    if (answers(wait_->player)) return "Your turn";
    const int p = wait_->player;
    // A wait for player 0 or for an empty seat falls through to the host, matching answers.
    if (p >= 1 && p <= 4 && seats_[p - 1]) return shown_name(p) + "'s turn";
    if (seats_[host_seat_ - 1]) return shown_name(host_seat_) + "'s turn";
    return "The host's turn";
}

// This device's seats: its name, each seat's number and piece colour.
std::string RoomState::standing() const {
    std::vector<int> mine;
    for (int s = 1; s <= 4; ++s)
        if (seats_[s - 1] && seats_[s - 1]->yours) mine.push_back(s);
    if (mine.empty()) return "Watching";
    // The first seat's name stands for them all. Seats 1, 2 and 4 of Ann give "Ann, seats 1 (light
    // magenta), 2 (black) and 4 (white)".
    std::string out = shown_name(mine[0]) + (mine.size() == 1 ? ", seat " : ", seats ");
    for (std::size_t i = 0; i < mine.size(); ++i) {
        if (i > 0) out += i + 1 == mine.size() ? " and " : ", ";
        out += std::to_string(mine[i]) + " (" + std::string(piece_colour(mine[i])) + ")";
    }
    return out;
}

std::string RoomState::title() const {
    std::string out = "Quillmarsh Race \u2014 " + standing();
    // With no wait known turn is empty, and its dash is left out along with it.
    if (const std::string t = turn(); !t.empty()) out += " \u2014 " + t;
    return out;
}

void RoomState::gone(const std::string& why) {
    // Nothing clears this text again, so the title shows it from now on.
    gone_ = "The room is closed: " + why;
    connected_ = false;
    wait_.reset();
}

} // namespace pc::sdl
