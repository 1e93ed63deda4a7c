// What the game waits for at each key wait, the name of each kind outside
// the game, and every text the game writes on the status line. The one home
// of these texts: the game writes them from here, and the replay, the tests,
// the backends and the page's glue read them from here, so a reworded text
// changes in this file alone. Standard library only: every layer may include
// it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quill {

// The kind of a key wait. `none` before the first one.
enum class KeyWait : int {
    none = 0,
    title,
    instructions,
    roll,
    move,
    draw_card,
    card,
    shortcut,
    win
};

constexpr KeyWait kLastKeyWait = KeyWait::win;

// The kind's name outside the program (the page, records, the server).
constexpr const char* kind_name(KeyWait kind) {
    switch (kind) {
    case KeyWait::none:
        return "none";
    case KeyWait::title:
        return "title";
    case KeyWait::instructions:
        return "instructions";
    case KeyWait::roll:
        return "roll";
    case KeyWait::move:
        return "move";
    case KeyWait::draw_card:
        return "draw_card";
    case KeyWait::card:
        return "card";
    case KeyWait::shortcut:
        return "shortcut";
    case KeyWait::win:
        return "win";
    }
    return "none";
}

// The kind a name names; none for a name that names no kind.
constexpr KeyWait kind_named(std::string_view name) {
    for (int k = 0; k <= static_cast<int>(kLastKeyWait); ++k)
        if (name == kind_name(static_cast<KeyWait>(k))) return static_cast<KeyWait>(k);
    return KeyWait::none;
}

// ---- the status line ----------------------------------------------------------

// One message: `before`, then (when `after` is not null) a number and
// `after`, then `spaces` blanks and a carriage return, so that it covers the
// longer message it replaces and the next one starts at column 0.
struct Message {
    const char* before;
    const char* after;
    int spaces;
};

// The roll prompt takes the player, the report the die, the win the player.
constexpr Message kRollPrompt = {"Player ", " press any key to roll die.", 15};
constexpr Message kRollReport = {"You rolled a ", ". Press any key to move.", 12};
constexpr Message kCardPrompt = {"Press any key to draw a card!", nullptr, 31};
constexpr Message kWinMessage = {"Player ", " wins!", 28};

// The short-cuts' messages take the player: the bridge (cell 7), the trail
// (cell 20) and the short-cut (cell 34).
constexpr Message kShortcutMessages[3] = {
    {"Player ", " finds a bridge across the river!", 10},
    {"Player ", " finds a backwoods trail!", 16},
    {"Player ", " takes a short-cut!", 23},
};

// The seven cards, in the order random(7) picks them.
constexpr Message kCardMessages[7] = {
    {"Mudslide! Go back 2.", nullptr, 39},
    {"Clear stretch of road ahead! Advance 3.", nullptr, 20},
    {"Ferocious bear in the road! Retreat 1.", nullptr, 22},
    {"You feel energetic today! Run an extra 2 spaces.", nullptr, 9},
    {"Tree stump across the road! Detour back 2.", nullptr, 14},
    {"Get chased by wolves! Run ahead 4.", nullptr, 22},
    {"Boulders block the road. Go back 1.", nullptr, 23},
};

// Written after the screen is closed, at every end of the game.
constexpr const char* kFarewell = "Thank you for playing!";

// `spaces` blanks and the carriage return that end a message.
constexpr const char* blanks_and_return(int spaces) {
    constexpr const char* kBlanks = "                                        \r"; // 40 blanks
    return kBlanks + (40 - spaces);
}

// A message as the status line's bytes show it, up to its carriage return
// (which is left out).
inline std::string message_text(const Message& message, int number = 0) {
    std::string text = message.before;
    if (message.after) text += std::to_string(number) + message.after;
    return text + std::string(static_cast<std::size_t>(message.spaces), ' ');
}

// ---- the texts of the opening screens -------------------------------------------

// The title's question, and the instructions' prompt row as drawn, indented.
constexpr const char* kTitleQuestion = "Number of Players? (2-4)";
constexpr const char* kPlayRow = "       Press any key to play!";

// The key wait's prompt as a person reads it: the opening screens' text, or
// null where the status line says it.
constexpr const char* spoken_prompt(KeyWait kind) {
    if (kind == KeyWait::title) return kTitleQuestion;
    if (kind == KeyWait::instructions) return kPlayRow + 7;
    return nullptr;
}

} // namespace quill
