// Whole games on the headless backend, and a referee that replays a game's
// status line against the rules. Shared by the game tests and tools/golden.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/backends/headless/headless.h"

namespace game_test {

using pc::headless::Result;
using pc::headless::SpeakerChange;

// ---- keys -------------------------------------------------------------------

constexpr int kPageDown[] = {0, 81};

// Turn keys that never end the game: neither q, Q nor a two-code key whose
// second code is 81 or 113. Alt+Q (0, 16) and cursor up (0, 72) are among them.
inline std::vector<int> ordinary_keys(int count) {
    static const std::vector<std::vector<int>> cycle = {{' '}, {'\r'}, {'a'},   {0, 72}, {'5'},
                                                        {'Z'}, {27},   {0, 16}, {'w'},   {200}};
    std::vector<int> keys;
    for (int i = 0; i < count; ++i) {
        const auto& key = cycle[static_cast<std::size_t>(i) % cycle.size()];
        keys.insert(keys.end(), key.begin(), key.end());
    }
    return keys;
}

// The player-count key, the instructions key, then turn_keys ordinary keys.
inline std::vector<int> game_keys(int players, int turn_keys = 4000) {
    std::vector<int> keys = {'0' + players, ' '};
    const std::vector<int> turns = ordinary_keys(turn_keys);
    keys.insert(keys.end(), turns.begin(), turns.end());
    return keys;
}

// ---- runs ---------------------------------------------------------------------

struct Game {
    Result result;
    std::array<int, 5> pl{}; // the positions the run left
};

inline Game play(std::int64_t wall_seconds, const std::vector<int>& keys, bool typed_ahead = false,
                 std::function<void(const Result&)> on_key_wait = {}) {
    pc::headless::Script script;
    script.keys = keys;
    script.typed_ahead = typed_ahead;
    script.wall_seconds = wall_seconds;
    script.on_key_wait = std::move(on_key_wait);
    Game game;
    game.result = pc::headless::run(
        [] {
            quill::reset_globals();
            quill::main();
        },
        script);
    for (int k = 0; k < 5; ++k)
        game.pl[k] = quill::pl[k];
    return game;
}

// ---- the status line's messages ------------------------------------------------

inline std::string padded(const std::string& text, int spaces) {
    return text + std::string(static_cast<std::size_t>(spaces), ' ');
}
inline std::string roll_prompt(int player) {
    return padded("Player " + std::to_string(player) + " press any key to roll die.", 15);
}
inline std::string roll_report(int die) {
    return padded("You rolled a " + std::to_string(die) + ". Press any key to move.", 12);
}
inline std::string card_prompt() {
    return padded("Press any key to draw a card!", 31);
}
inline std::string win_message(int player) {
    return padded("Player " + std::to_string(player) + " wins!", 28);
}
inline const std::string kFarewell = "Thank you for playing!";

struct Shortcut {
    int from, to;
    const char* text;
    int spaces;
};
inline constexpr Shortcut kShortcuts[] = {
    {7, 15, " finds a bridge across the river!", 10},
    {20, 26, " finds a backwoods trail!", 16},
    {34, 39, " takes a short-cut!", 23},
};
inline std::string shortcut_message(const Shortcut& s, int player) {
    return padded("Player " + std::to_string(player) + s.text, s.spaces);
}

struct CardText {
    const char* text;
    int spaces;
    int move;
};
inline constexpr CardText kCardTexts[7] = {
    {"Mudslide! Go back 2.", 39, -2},
    {"Clear stretch of road ahead! Advance 3.", 20, 3},
    {"Ferocious bear in the road! Retreat 1.", 22, -1},
    {"You feel energetic today! Run an extra 2 spaces.", 9, 2},
    {"Tree stump across the road! Detour back 2.", 14, -2},
    {"Get chased by wolves! Run ahead 4.", 22, 4},
    {"Boulders block the road. Go back 1.", 23, -1},
};

inline bool is_card_cell(int cell) {
    for (int k : {3, 12, 16, 22, 25, 28, 33, 38})
        if (cell == k) return true;
    return false;
}

// Messages end in a carriage return; what follows the last one is the tail.
inline std::vector<std::string> messages(const std::string& out, std::string* tail = nullptr) {
    std::vector<std::string> list;
    std::size_t start = 0;
    for (std::size_t cr; (cr = out.find('\r', start)) != std::string::npos; start = cr + 1)
        list.push_back(out.substr(start, cr - start));
    if (tail) *tail = out.substr(start);
    return list;
}

// ---- the referee -----------------------------------------------------------------

enum class Kind { roll_prompt, roll, shortcut, card_prompt, card, win };

// One message of the status line and what it meant. Moves (roll, shortcut,
// card) carry the cells; every message is followed by one key wait.
struct Event {
    Kind kind;
    int player;
    int from = 0, to = 0;
    int value = 0;                  // the die for a roll, the card's index for a card
    int die = 0;                    // this turn's die value, once rolled
    std::array<int, 5> pl{};        // positions after the message's move
    std::array<bool, 5> had_turn{}; // players whose piece has been drawn
};

struct Replay {
    std::vector<Event> events;
    std::array<int, 5> pl{0, 1, 1, 1, 1};
    std::string tail;  // what follows the last message: the farewell or nothing
    std::string error; // the first message the rules did not predict
    bool won = false;
};

// Replays the messages by the rules, taking each roll and card from the
// message that reports it; stops at the first message the rules forbid.
inline Replay referee(const std::string& out, int players) {
    Replay r;
    const std::vector<std::string> msgs = messages(out, &r.tail);
    std::array<bool, 5> had_turn{};
    std::size_t i = 0;
    int die = 0;
    auto add = [&](Kind kind, int player, int from, int to, int value) {
        r.events.push_back({kind, player, from, to, value, die, r.pl, had_turn});
        ++i;
    };
    auto fail = [&](const std::string& want) {
        r.error = "message " + std::to_string(i) + ": \"" + msgs[i] + "\", expected " + want;
    };
    for (int k = 1; i < msgs.size(); k = k % players + 1) {
        if (msgs[i] != roll_prompt(k)) return fail("\"" + roll_prompt(k) + "\""), r;
        had_turn[k] = true;
        add(Kind::roll_prompt, k, 0, 0, 0);
        if (i == msgs.size()) break;
        int d = 1;
        while (d <= 6 && msgs[i] != roll_report(d))
            ++d;
        if (d > 6) return fail("a roll report"), r;
        die = d;
        r.pl[k] += d;
        add(Kind::roll, k, r.pl[k] - d, r.pl[k], d);
        for (const Shortcut& s : kShortcuts) {
            if (r.pl[k] != s.from || i == msgs.size()) continue;
            if (msgs[i] != shortcut_message(s, k))
                return fail("the short-cut at " + std::to_string(s.from)), r;
            r.pl[k] = s.to;
            add(Kind::shortcut, k, s.from, s.to, 0);
        }
        if (is_card_cell(r.pl[k]) && i < msgs.size()) {
            if (msgs[i] != card_prompt()) return fail("the card prompt"), r;
            add(Kind::card_prompt, k, 0, 0, 0);
            if (i == msgs.size()) break;
            int card = 0;
            while (card < 7 && msgs[i] != padded(kCardTexts[card].text, kCardTexts[card].spaces))
                ++card;
            if (card == 7) return fail("a card"), r;
            r.pl[k] += kCardTexts[card].move;
            add(Kind::card, k, r.pl[k] - kCardTexts[card].move, r.pl[k], card);
        }
        if (r.pl[k] > 40 && i < msgs.size()) {
            if (msgs[i] != win_message(k)) return fail("the win of player " + std::to_string(k)), r;
            add(Kind::win, k, 0, 0, 0);
            r.won = true;
            if (i < msgs.size()) return fail("no message after the win"), r;
        }
    }
    // A move is made after the key wait of the message that announces it.
    if (!r.events.empty() && !r.won) {
        const Event& last = r.events.back();
        if (last.kind == Kind::roll || last.kind == Kind::shortcut || last.kind == Kind::card)
            r.pl[last.player] = last.from;
    }
    if (!r.tail.empty() && r.tail != kFarewell)
        r.error = "tail \"" + r.tail + "\" is not the farewell";
    return r;
}

// ---- scenarios a game reaches ------------------------------------------------------

// Names of the rarer situations a replayed game went through.
inline std::set<std::string> scenarios(const Replay& r) {
    std::set<std::string> found;
    const auto& ev = r.events;
    for (std::size_t i = 0; i < ev.size(); ++i) {
        const Event& e = ev[i];
        const Event* next = i + 1 < ev.size() ? &ev[i + 1] : nullptr;
        if (e.kind == Kind::shortcut)
            found.insert("shortcut " + std::to_string(e.from) + "->" + std::to_string(e.to));
        if (e.kind == Kind::card) {
            found.insert("card " + std::to_string(e.value));
            found.insert("card " + std::to_string(e.from) + "->" + std::to_string(e.to));
            // The next player is player 2 and lands where this card left from.
            if (next && next->kind == Kind::roll_prompt && next->player == 2 && i + 2 < ev.size() &&
                ev[i + 2].kind == Kind::roll && ev[i + 2].to == e.from)
                found.insert("player 2 onto a wiped dot");
        }
        if ((e.kind == Kind::roll || e.kind == Kind::card) && e.to == 40) found.insert("on 40");
        if (e.kind == Kind::roll && e.from == 40) found.insert("from 40");
        if (e.kind == Kind::roll && is_card_cell(e.to) && e.player != 2)
            found.insert("a dot over the piece");
        if (e.kind == Kind::roll && next) {
            // Another drawn piece stands on the cell left, and the next
            // piece drawn is not there: the cell must show no piece at all.
            bool shared = false;
            for (int k = 1; k <= 4; ++k)
                shared |= k != e.player && e.had_turn[k] && e.pl[k] == e.from;
            const bool covered = next->kind == Kind::roll_prompt && e.pl[next->player] == e.from;
            if (shared && !covered) found.insert("leaving a shared cell");
        }
    }
    return found;
}

// ---- the speaker ----------------------------------------------------------------------

// The recorded changes without the calls that changed nothing.
inline std::vector<SpeakerChange> changes(const std::vector<SpeakerChange>& recorded) {
    std::vector<SpeakerChange> out;
    std::uint32_t now = 0;
    for (const SpeakerChange& c : recorded) {
        if (c.divisor == now) continue;
        out.push_back(c);
        now = c.divisor;
    }
    return out;
}

inline std::uint32_t divisor_of(unsigned hz) {
    return 1193181u / hz;
}

// One stretch of one pitch (divisor 0: silence), as long as it lasted.
struct Segment {
    std::int64_t start, length;
    std::uint32_t divisor;
};

inline std::vector<Segment> timeline(const Result& r) {
    const std::vector<SpeakerChange> c = changes(r.speaker);
    std::vector<Segment> out;
    for (std::size_t i = 0; i < c.size(); ++i) {
        const std::int64_t end = i + 1 < c.size() ? c[i + 1].ms : r.end_ms;
        out.push_back({c[i].ms, end - c[i].ms, c[i].divisor});
    }
    return out;
}

inline std::string format_timeline(const Result& r) {
    std::string text;
    char line[80];
    for (const Segment& s : timeline(r)) {
        if (s.divisor == 0)
            std::snprintf(line, sizeof line, "%lld %lld off\n", static_cast<long long>(s.start),
                          static_cast<long long>(s.length));
        else
            std::snprintf(line, sizeof line, "%lld %lld tone %.1f Hz (divisor %u)\n",
                          static_cast<long long>(s.start), static_cast<long long>(s.length),
                          1193181.0 / s.divisor, s.divisor);
        text += line;
    }
    return text;
}

// ---- scenario games ----------------------------------------------------------------------

// A game that reaches a scenario, found once with `golden find` and kept.
struct ScenarioGame {
    const char* scenario;
    std::int64_t wall_seconds;
    int players;
};

inline constexpr ScenarioGame kScenarioGames[] = {
    {"shortcut 7->15", 1, 2},
    {"shortcut 20->26", 1, 3},
    {"shortcut 34->39", 3, 3},
    {"card 0", 1, 3},
    {"card 1", 1, 4},
    {"card 2", 1, 2},
    {"card 3", 1, 4},
    {"card 4", 1, 4},
    {"card 5", 1, 3},
    {"card 6", 1, 4},
    {"card 3->7", 4, 4}, // no short-cut after a card
    {"card 16->20", 1, 3},
    {"card 22->20", 3, 4},
    {"card 12->16", 2, 3}, // no second card
    {"card 22->25", 20, 3},
    {"card 25->28", 1, 4},
    {"card 38->41", 18, 3}, // wins
    {"card 38->40", 4, 2},  // does not win
    {"card 38->42", 14, 4}, // wins from past the Finish
    {"card 38->36", 9, 4},
    {"card 38->37", 3, 3},
    {"on 40", 1, 4},
    {"from 40", 1, 4},
    {"card 3->1", 4, 3},
    {"card 3->2", 1, 2},
    {"a dot over the piece", 1, 3},
    {"leaving a shared cell", 1, 3},
    {"player 2 onto a wiped dot", 16, 2},
};

inline void PrintTo(const ScenarioGame& g, std::ostream* os) {
    *os << g.scenario << " (wall " << g.wall_seconds << ", " << g.players << " players)";
}

// ---- golden games -----------------------------------------------------------------------

struct GoldenGame {
    std::int64_t wall_seconds;
    int players;
    std::string name() const {
        std::ostringstream s;  // not "literal" + string: GCC 12 -O3 warns wrongly there
        s << 'w' << wall_seconds << "_p" << players;
        return s.str();
    }
};

inline std::vector<GoldenGame> golden_games() {
    std::vector<GoldenGame> games;
    for (std::int64_t wall : {0LL, 1234567890LL, 1767225600LL})
        for (int players = 2; players <= 4; ++players)
            games.push_back({wall, players});
    return games;
}

inline void PrintTo(const GoldenGame& g, std::ostream* os) {
    *os << g.name();
}

// Everything of a game but its standard output, which is kept byte for byte.
inline std::string golden_text(const GoldenGame& g, const Game& game) {
    const Result& r = game.result;
    std::ostringstream text;
    text << "game " << g.name() << ": wall_seconds " << g.wall_seconds << " (seed "
         << (g.wall_seconds & 0xffff) << "), " << g.players << " players, ordinary keys\n";
    text << "exited " << (r.exited ? "yes" : "no") << " status " << r.status << " at "
         << r.end_ms << " ms\n";
    text << "positions";
    for (int k = 1; k <= 4; ++k)
        text << ' ' << game.pl[k];
    text << "\nspeaker: start ms, length ms, what\n" << format_timeline(r);
    return text.str();
}

} // namespace game_test
