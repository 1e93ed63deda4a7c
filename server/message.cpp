#include "server/message.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>

#include "server/codes.h"
#include "server/kinds.h"
#include "server/room.h"

namespace rooms {
namespace {

using nlohmann::json;

Parsed refuse(std::string why) {
    Parsed p;
    p.error = std::move(why);
    return p;
}

Parsed accept(Message m) {
    Parsed p;
    p.ok = true;
    p.message = std::move(m);
    return p;
}

// Every field of the object is one of `fields` ("type" besides), and each of
// those is present.
bool exactly(const json& object, std::initializer_list<const char*> fields, std::string& why) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == "type") continue;
        bool known = false;
        for (const char* f : fields)
            known = known || it.key() == f;
        if (!known) {
            why = "unknown field \"" + it.key() + "\"";
            return false;
        }
    }
    for (const char* f : fields) {
        if (!object.contains(f)) {
            why = std::string("missing field \"") + f + "\"";
            return false;
        }
    }
    return true;
}

bool string_field(const json& object, const char* name, std::size_t letters, std::string& out,
                  std::string& why) {
    const json& v = object.at(name);
    if (!v.is_string() || !well_formed(v.get_ref<const std::string&>(), letters)) {
        why = std::string("\"") + name + "\" is not a well-formed " + name;
        return false;
    }
    out = v.get<std::string>();
    return true;
}

// A name is any string here; the room's rules say whether it is one.
bool name_field(const json& object, std::string& out, std::string& why) {
    const json& v = object.at("name");
    if (!v.is_string()) {
        why = "\"name\" is a string";
        return false;
    }
    out = v.get<std::string>();
    return true;
}

bool whole_field(const json& object, const char* name, std::int64_t lo, std::int64_t hi,
                 std::int64_t& out, std::string& why) {
    const json& v = object.at(name);
    if (!v.is_number_integer() || v.get<std::int64_t>() < lo || v.get<std::int64_t>() > hi) {
        why = std::string("\"") + name + "\" must be a whole number from " + std::to_string(lo) +
              " to " + std::to_string(hi);
        return false;
    }
    out = v.get<std::int64_t>();
    return true;
}

bool key_codes(const json& v, std::vector<int>& codes, std::string& why) {
    why = "\"codes\" must be one code 1-255, or 0 and a scan code 1-255";
    if (!v.is_array() || v.empty() || v.size() > 2) return false;
    for (const json& c : v) {
        if (!c.is_number_integer()) return false;
        const auto code = c.get<std::int64_t>();
        if (code < 0 || code > 255) return false;
        codes.push_back(static_cast<int>(code));
    }
    const bool two_code = codes.size() == 2;
    if (two_code ? (codes[0] != 0 || codes[1] == 0) : codes[0] == 0) return false;
    why.clear();
    return true;
}

Parsed parse_object(const json& m) {
    if (!m.is_object()) return refuse("a message is a JSON object");
    const auto type_at = m.find("type");
    if (type_at == m.end() || !type_at->is_string()) return refuse("missing \"type\"");
    const std::string& type = type_at->get_ref<const std::string&>();
    std::string why;
    if (type == "take_seat" || type == "leave" || type == "quit") {
        if (!exactly(m, {}, why)) return refuse(why);
        if (type == "take_seat") return accept(TakeSeat{});
        if (type == "leave") return accept(Leave{});
        return accept(Quit{});
    }
    if (type == "create" || type == "name") {
        std::string name;
        if (!exactly(m, {"name"}, why) || !name_field(m, name, why)) return refuse(why);
        if (type == "create") return accept(Create{name});
        return accept(Name{name});
    }
    if (type == "join") {
        Join j;
        if (!exactly(m, {"room", "name"}, why) ||
            !string_field(m, "room", kCodeLetters, j.room, why) || !name_field(m, j.name, why))
            return refuse(why);
        return accept(j);
    }
    if (type == "rejoin") {
        Rejoin r;
        if (!exactly(m, {"room", "token", "name"}, why) ||
            !string_field(m, "room", kCodeLetters, r.room, why) ||
            !string_field(m, "token", kTokenLetters, r.token, why) || !name_field(m, r.name, why))
            return refuse(why);
        return accept(r);
    }
    if (type == "play_for") {
        std::int64_t seat = 0;
        if (!exactly(m, {"seat"}, why) || !whole_field(m, "seat", 1, kSeats, seat, why))
            return refuse(why);
        return accept(PlayFor{static_cast<int>(seat)});
    }
    if (type == "rematch") {
        Rematch r;
        if (!exactly(m, {"game"}, why) || !whole_field(m, "game", 1, INT32_MAX, r.game, why))
            return refuse(why);
        return accept(r);
    }
    if (type == "key") {
        Key k;
        if (!exactly(m, {"wait", "codes"}, why)) return refuse(why);
        const json& wait = m.at("wait");
        if (!wait.is_number_integer() || wait.get<std::int64_t>() < 0)
            return refuse("\"wait\" must be a key wait's number");
        k.wait = wait.get<std::int64_t>();
        if (!key_codes(m.at("codes"), k.codes, why)) return refuse(why);
        return accept(k);
    }
    return refuse("unknown type \"" + type + "\"");
}

json holder(const Holder& h, const std::string& device, int seat) {
    return {{"name", h.name},
            {"seat", seat},
            {"connected", h.connected},
            {"away", h.away},
            {"yours", h.device == device}};
}

// Who is in the room, as the device sees it: seats 1 to 4 (null where
// nobody holds one), the player count, the watchers, the host's rights.
json people(const Room& room, const std::string& device, std::int64_t now) {
    json seats = json::array();
    for (int s = 1; s <= kSeats; ++s) {
        const auto h = room.holder(s, now);
        if (!h) {
            seats.push_back(nullptr);
            continue;
        }
        json seat = holder(*h, device, s);
        seat.erase("seat");
        if (const auto in = room.stand_in(s, now))
            seat["played_by"] = holder(*in, device, room.seat_of(in->device));
        seats.push_back(seat);
    }
    return {{"seats", seats},
            {"players", room.players()},
            {"watchers", room.watchers()},
            {"host", room.is_host(device)},
            {"host_seat", room.seat_of(room.host())}};
}

} // namespace

Parsed parse_message(std::string_view text) {
    if (text.size() > kMaxMessageBytes) return refuse("message larger than 1 KiB");
    // No exceptions: a parse error or a number too large for its type is
    // a discarded value.
    const json m = json::parse(text.begin(), text.end(), nullptr, false);
    if (m.is_discarded()) return refuse("not JSON");
    return parse_object(m);
}

std::string welcome_message(const std::string& room, const std::string& token) {
    json m = {{"type", "welcome"}, {"v", 2}, {"room", room}};
    if (!token.empty()) m["token"] = token;
    return m.dump();
}

std::string room_message(const Room& room, const std::string& device, std::int64_t now) {
    json keys = json::array();
    for (const Answer& a : room.answers()) {
        json k = json::array({a.wait});
        for (int c : a.codes)
            k.push_back(c);
        keys.push_back(k);
    }
    json m = {{"type", "room"},      {"room", room.code()}, {"game", room.game_number()},
              {"seed", room.seed()}, {"keys", keys},        {"ended", room.ended()}};
    m.update(people(room, device, now));
    return m.dump();
}

std::string wait_message(const GameReport& at) {
    return json{
        {"type", "wait"}, {"wait", at.number}, {"kind", kind_name(at.kind)}, {"player", at.player}}
        .dump();
}

std::string key_message(const Event& key) {
    return json{{"type", "key"}, {"wait", key.wait}, {"codes", key.codes}}.dump();
}

std::string seats_message(const Room& room, const std::string& device, std::int64_t now) {
    json m = {{"type", "seats"}};
    m.update(people(room, device, now));
    return m.dump();
}

std::string refused_message(const Refusal& refusal) {
    json m = {{"type", "refused"}, {"reason", refusal.reason}};
    if (refusal.wait) m["wait"] = *refusal.wait;
    return m.dump();
}

std::string ended_message() {
    return json{{"type", "ended"}}.dump();
}

std::string notice_message(const char* what, const std::string& name, int seat) {
    return json{{"type", "notice"}, {"what", what}, {"name", name}, {"seat", seat}}.dump();
}

} // namespace rooms
