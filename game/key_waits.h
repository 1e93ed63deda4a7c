// What the game waits for at each key wait, every text the game writes on
// the status line, and the facts of each kind of key wait (kKeyWaits): its
// name outside the game, its texts, whether q ends the game there, and how
// the page's controls and a controller answer it. The one home of these: the
// game writes its texts from here, and the replay, the tests, the tools, the
// backends, the server and the page (through its table that tools/game_texts
// generates at build time) read them from here, so a reworded text or a new
// kind changes in this file alone. Standard library only: every layer may
// include it.
#pragma once

#include <array>
#include <cstddef>
#include <span>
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

// The last kind: kKeyWaits below has a row for each up to it.
constexpr KeyWait kLastKeyWait = KeyWait::win;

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

// ---- the facts of each kind ------------------------------------------------------

// How the page's controls and a controller answer a key wait: with the
// player count (the page's 2, 3 and 4 buttons), or with any key (its large
// button, a space).
enum class Answer { players, any_key };

// A controller button by its label (the standard mapping's name, as SDL and
// the page show it) and the key it types.
struct PadKey {
    const char* button;
    char key;
};

// The controller button that is the page's Quit (q for the desktop), used
// only where q ends the game.
constexpr const char* kQuitButton = "Back";

struct KeyWaitFacts {
    KeyWait kind;
    const char* name;                  // outside the program: the page, records, the server
    bool q_ends_game;                  // q (and Page Down) ends the game at this wait
    Answer answer;                     // the player count, or any key
    const char* label;                 // the page's large button, null for the player count
    std::array<PadKey, 3> pad;         // the buttons that type a key here (unused: null)
    std::span<const Message> messages; // what the status line says before this wait
    const char* prompt;                // the opening screen's prompt, as a person reads it
};

constexpr std::span<const Message> only(const Message& message) {
    return {&message, 1};
}

constexpr std::array<PadKey, 3> kCountPad = {{{"A", '2'}, {"B", '3'}, {"X", '4'}}};
constexpr std::array<PadKey, 3> kAnyKeyPad = {{{"A", ' '}}};

// One row for each kind, in the order of KeyWait. q ends the game at a
// turn's key waits (qt) and at the win (where any key does); the title
// reads keys until 2, 3 or 4, and the instructions take q as any other key.
// clang-format off
constexpr KeyWaitFacts kKeyWaits[] = {
//   kind                   name            q ends answer           label          pad         messages           prompt
    {KeyWait::none,         "none",         false, Answer::players, nullptr,       kCountPad,  {},                nullptr},
    {KeyWait::title,        "title",        false, Answer::players, nullptr,       kCountPad,  {},                kTitleQuestion},
    {KeyWait::instructions, "instructions", false, Answer::any_key, "Play",        kAnyKeyPad, {},                kPlayRow + 7},
    {KeyWait::roll,         "roll",         true,  Answer::any_key, "Roll",        kAnyKeyPad, only(kRollPrompt), nullptr},
    {KeyWait::move,         "move",         true,  Answer::any_key, "Move",        kAnyKeyPad, only(kRollReport), nullptr},
    {KeyWait::draw_card,    "draw_card",    true,  Answer::any_key, "Draw a card", kAnyKeyPad, only(kCardPrompt), nullptr},
    {KeyWait::card,         "card",         true,  Answer::any_key, "Continue",    kAnyKeyPad, kCardMessages,     nullptr},
    {KeyWait::shortcut,     "shortcut",     true,  Answer::any_key, "Continue",    kAnyKeyPad, kShortcutMessages, nullptr},
    {KeyWait::win,          "win",          true,  Answer::any_key, "Continue",    kAnyKeyPad, only(kWinMessage), nullptr},
};
// clang-format on

constexpr bool rows_in_order() {
    for (std::size_t k = 0; k < std::size(kKeyWaits); ++k)
        if (kKeyWaits[k].kind != static_cast<KeyWait>(k)) return false;
    return std::size(kKeyWaits) == static_cast<std::size_t>(kLastKeyWait) + 1;
}
static_assert(rows_in_order(), "kKeyWaits has one row for each KeyWait, in order");

// The facts of a kind; a number that names no kind has none's.
constexpr const KeyWaitFacts& facts(int kind) {
    const bool known = kind >= 0 && kind <= static_cast<int>(kLastKeyWait);
    return kKeyWaits[known ? kind : 0];
}
constexpr const KeyWaitFacts& facts(KeyWait kind) {
    return facts(static_cast<int>(kind));
}

// The kind's name outside the program (the page, records, the server).
constexpr const char* kind_name(KeyWait kind) {
    return facts(kind).name;
}

// The kind a name names; none for a name that names no kind.
constexpr KeyWait kind_named(std::string_view name) {
    for (const KeyWaitFacts& f : kKeyWaits)
        if (name == f.name) return f.kind;
    return KeyWait::none;
}

// The key wait's prompt as a person reads it: the opening screens' text, or
// null where the status line says it.
constexpr const char* spoken_prompt(KeyWait kind) {
    return facts(kind).prompt;
}

} // namespace quill
