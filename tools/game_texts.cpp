// game_texts: prints the game's texts and the facts of each kind of key wait
// (game/key_waits.h) as JSON, for the scripts that check or wait for them
// (the end-to-end tests, the benchmark scripts), so that none of them keeps
// a copy of its own:
//   {"kinds": [{"name": "none", "quit": false, "answer": "players",
//               "label": null, "pad": {"A": 50, "B": 51, "X": 52}}, ...],
//    "quit_button": "Back",
//    "roll_prompt": {"before": "Player ", "after": " press ...", "spaces": 15}, ...
//    "shortcuts": [...], "cards": [...], "farewell": "...", "title_question": "...",
//    "play_prompt": "..."}
// A message with no number has "after": null. "quit" is whether q ends the
// game at that kind, "pad" the key code each controller button types there.
//
//   game_texts --page FILE   writes the page's table of the kinds instead
//                            (kinds.mjs), at build time
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "game/key_waits.h"

namespace {

std::string quoted(const char* text) {
    if (!text) return "null";
    std::string out = "\"";
    for (const char* c = text; *c; ++c) {
        if (*c == '"' || *c == '\\') out += '\\';
        out += *c;
    }
    return out + '"';
}

std::string message(const quill::Message& m) {
    return "{\"before\": " + quoted(m.before) + ", \"after\": " + quoted(m.after) +
           ", \"spaces\": " + std::to_string(m.spaces) + "}";
}

template <std::size_t N>
std::string messages(const quill::Message (&list)[N]) {
    std::string out = "[";
    for (std::size_t i = 0; i < N; ++i)
        out += (i ? ",\n    " : "\n    ") + message(list[i]);
    return out + "]";
}

std::string kind(const quill::KeyWaitFacts& f) {
    std::string pad;
    for (const quill::PadKey& p : f.pad)
        if (p.button)
            pad += (pad.empty() ? "" : ", ") + quoted(p.button) + ": " + std::to_string(p.key);
    return "{\"name\": " + quoted(f.name) + ", \"quit\": " + (f.q_ends_game ? "true" : "false") +
           ", \"answer\": " + (f.answer == quill::Answer::players ? "\"players\"" : "\"any_key\"") +
           ", \"label\": " + quoted(f.label) + ", \"pad\": {" + pad + "}}";
}

std::string kinds(const char* separator) {
    std::string out = "[";
    for (const quill::KeyWaitFacts& f : quill::kKeyWaits)
        out += (f.kind == quill::KeyWait::none ? "" : separator) + kind(f);
    return out + "]";
}

void texts() {
    std::printf("{\"kinds\": %s,\n", kinds(",\n           ").c_str());
    std::printf(" \"quit_button\": %s,\n", quoted(quill::kQuitButton).c_str());
    std::printf(" \"roll_prompt\": %s,\n", message(quill::kRollPrompt).c_str());
    std::printf(" \"roll_report\": %s,\n", message(quill::kRollReport).c_str());
    std::printf(" \"card_prompt\": %s,\n", message(quill::kCardPrompt).c_str());
    std::printf(" \"win\": %s,\n", message(quill::kWinMessage).c_str());
    std::printf(" \"shortcuts\": %s,\n", messages(quill::kShortcutMessages).c_str());
    std::printf(" \"cards\": %s,\n", messages(quill::kCardMessages).c_str());
    std::printf(" \"farewell\": %s,\n", quoted(quill::kFarewell).c_str());
    std::printf(" \"title_question\": %s,\n", quoted(quill::kTitleQuestion).c_str());
    std::printf(" \"play_prompt\": %s}\n",
                quoted(quill::spoken_prompt(quill::KeyWait::instructions)).c_str());
}

// The page's module: the same facts of each kind, by name.
bool page_table(const char* path) {
    std::ofstream file(path, std::ios::binary);
    file << "// The kinds of key wait, written at build time by tools/game_texts from\n"
            "// game/key_waits.h (their one home): for each kind, by its name, whether q\n"
            "// ends the game there, how it is answered (the player count or any key),\n"
            "// the large button's label and the key each controller button types.\n"
            "const ROWS = "
         << kinds(",\n    ")
         << ";\n\n"
            "export const KINDS = Object.freeze(Object.fromEntries(ROWS.map((row) => [row.name, "
            "Object.freeze(row)])));\n\n"
            "// The controller button that is Quit, where q ends the game.\n"
            "export const QUIT_BUTTON = "
         << quoted(quill::kQuitButton) << ";\n";
    return static_cast<bool>(file.flush());
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--page") == 0) {
        if (page_table(argv[2])) return 0;
        std::cerr << "game_texts: cannot write " << argv[2] << "\n";
        return 1;
    }
    if (argc != 1) {
        std::cerr << "usage: game_texts [--page FILE]\n";
        return 2;
    }
    texts();
    return 0;
}
