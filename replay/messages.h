// The status line's messages, as the game writes them, and the cells and
// cards they speak of.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace replay {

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
} // namespace replay
