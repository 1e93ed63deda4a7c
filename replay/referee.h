// A referee that replays a game's status line against the rules, and the
// rarer situations a refereed game went through.
#pragma once

#include <array>
#include <set>
#include <string>
#include <vector>

#include "replay/messages.h"

namespace replay {

using quill::KeyWait;

// One message of the status line and what it meant, named by the kind of
// the key wait that follows it (game/key_waits.h): the roll prompt (roll),
// the roll's report (move), a short-cut, the card prompt (draw_card), a card
// and the win. Moves (move, shortcut, card) carry the cells.
struct Event {
    KeyWait kind;
    int player;
    int from = 0, to = 0;
    int value = 0;                  // the die for a roll, the card's index for a card
    int die = 0;                    // this turn's die value, once rolled
    std::array<int, 5> pl{};        // positions after the message's move
    std::array<bool, 5> had_turn{}; // players whose piece has been drawn
};

struct Transcript {
    std::vector<Event> events;
    std::array<int, 5> pl{0, 1, 1, 1, 1};
    std::string tail;  // what follows the last message: the farewell or nothing
    std::string error; // the first message the rules did not predict
    bool won = false;
};

// Replays the messages by the rules, taking each roll and card from the
// message that reports it; stops at the first message the rules forbid.
inline Transcript referee(const std::string& out, int players) {
    Transcript r;
    const std::vector<std::string> msgs = messages(out, &r.tail);
    std::array<bool, 5> had_turn{};
    std::size_t i = 0;
    int die = 0;
    auto add = [&](KeyWait kind, int player, int from, int to, int value) {
        r.events.push_back({kind, player, from, to, value, die, r.pl, had_turn});
        ++i;
    };
    auto fail = [&](const std::string& want) {
        r.error = "message " + std::to_string(i) + ": \"" + msgs[i] + "\", expected " + want;
    };
    for (int k = 1; i < msgs.size(); k = k % players + 1) {
        if (msgs[i] != roll_prompt(k)) return fail("\"" + roll_prompt(k) + "\""), r;
        had_turn[k] = true;
        add(KeyWait::roll, k, 0, 0, 0);
        if (i == msgs.size()) break;
        int d = 1;
        while (d <= 6 && msgs[i] != roll_report(d))
            ++d;
        if (d > 6) return fail("a roll report"), r;
        die = d;
        r.pl[k] += d;
        add(KeyWait::move, k, r.pl[k] - d, r.pl[k], d);
        for (const Shortcut& s : kShortcuts) {
            if (r.pl[k] != s.from || i == msgs.size()) continue;
            if (msgs[i] != shortcut_message(s, k))
                return fail("the short-cut at " + std::to_string(s.from)), r;
            r.pl[k] = s.to;
            add(KeyWait::shortcut, k, s.from, s.to, 0);
        }
        if (is_card_cell(r.pl[k]) && i < msgs.size()) {
            if (msgs[i] != card_prompt()) return fail("the card prompt"), r;
            add(KeyWait::draw_card, k, 0, 0, 0);
            if (i == msgs.size()) break;
            int card = 0;
            while (card < 7 && msgs[i] != card_message(card))
                ++card;
            if (card == 7) return fail("a card"), r;
            r.pl[k] += kCardTexts[card].move;
            add(KeyWait::card, k, r.pl[k] - kCardTexts[card].move, r.pl[k], card);
        }
        if (r.pl[k] > 40 && i < msgs.size()) {
            if (msgs[i] != win_message(k)) return fail("the win of player " + std::to_string(k)), r;
            add(KeyWait::win, k, 0, 0, 0);
            r.won = true;
            if (i < msgs.size()) return fail("no message after the win"), r;
        }
    }
    // A move is made after the key wait of the message that announces it.
    if (!r.events.empty() && !r.won) {
        const Event& last = r.events.back();
        if (last.kind == KeyWait::move || last.kind == KeyWait::shortcut ||
            last.kind == KeyWait::card)
            r.pl[last.player] = last.from;
    }
    if (!r.tail.empty() && r.tail != kFarewell)
        r.error = "tail \"" + r.tail + "\" is not the farewell";
    return r;
}

// ---- scenarios a game reaches ------------------------------------------------------

// Names of the rarer situations a replayed game went through.
inline std::set<std::string> scenarios(const Transcript& r) {
    std::set<std::string> found;
    const auto& ev = r.events;
    for (std::size_t i = 0; i < ev.size(); ++i) {
        const Event& e = ev[i];
        const Event* next = i + 1 < ev.size() ? &ev[i + 1] : nullptr;
        if (e.kind == KeyWait::shortcut)
            found.insert("shortcut " + std::to_string(e.from) + "->" + std::to_string(e.to));
        if (e.kind == KeyWait::card) {
            found.insert("card " + std::to_string(e.value));
            found.insert("card " + std::to_string(e.from) + "->" + std::to_string(e.to));
            // The next player is player 2 and lands where this card left from.
            if (next && next->kind == KeyWait::roll && next->player == 2 && i + 2 < ev.size() &&
                ev[i + 2].kind == KeyWait::move && ev[i + 2].to == e.from)
                found.insert("player 2 onto a wiped dot");
        }
        if ((e.kind == KeyWait::move || e.kind == KeyWait::card) && e.to == 40)
            found.insert("on 40");
        if (e.kind == KeyWait::move && e.from == 40) found.insert("from 40");
        if (e.kind == KeyWait::move && is_card_cell(e.to) && e.player != 2)
            found.insert("a dot over the piece");
        if (e.kind == KeyWait::move && next) {
            // Another drawn piece stands on the cell left, and the next
            // piece drawn is not there: the cell must show no piece at all.
            bool shared = false;
            for (int k = 1; k <= 4; ++k)
                shared |= k != e.player && e.had_turn[k] && e.pl[k] == e.from;
            const bool covered = next->kind == KeyWait::roll && e.pl[next->player] == e.from;
            if (shared && !covered) found.insert("leaving a shared cell");
        }
    }
    return found;
}
} // namespace replay
