// The status line's messages as the game writes them (their one home is
// game/key_waits.h), and the cells and cards they speak of, as the referee
// knows them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "game/key_waits.h"

namespace replay {

using quill::message_text;

inline std::string roll_prompt(int player) {
    return message_text(quill::kRollPrompt, player);
}
inline std::string roll_report(int die) {
    return message_text(quill::kRollReport, die);
}
inline std::string card_prompt() {
    return message_text(quill::kCardPrompt);
}
inline std::string win_message(int player) {
    return message_text(quill::kWinMessage, player);
}
inline const std::string kFarewell = quill::kFarewell;

// The short-cuts as the referee knows them: the cells, and the message
// (game/key_waits.h) the game writes there.
struct Shortcut {
    int from, to;
    const quill::Message& message;
};
inline constexpr Shortcut kShortcuts[] = {
    {7, 15, quill::kShortcutMessages[0]},
    {20, 26, quill::kShortcutMessages[1]},
    {34, 39, quill::kShortcutMessages[2]},
};
inline std::string shortcut_message(const Shortcut& s, int player) {
    return message_text(s.message, player);
}

// The cards' moves as the referee knows them, beside the game's messages.
struct CardText {
    const quill::Message& message;
    int move;
};
inline constexpr CardText kCardTexts[7] = {
    {quill::kCardMessages[0], -2}, {quill::kCardMessages[1], 3},  {quill::kCardMessages[2], -1},
    {quill::kCardMessages[3], 2},  {quill::kCardMessages[4], -2}, {quill::kCardMessages[5], 4},
    {quill::kCardMessages[6], -1},
};
inline std::string card_message(int card) {
    return message_text(kCardTexts[card].message);
}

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
} // namespace replay
