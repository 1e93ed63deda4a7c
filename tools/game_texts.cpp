// game_texts: prints the game's texts (game/key_waits.h) as JSON, for the
// scripts that check or wait for them (the end-to-end tests, the benchmark
// scripts), so that none of them keeps a copy of its own:
//   {"kinds": ["none", "title", ...],
//    "roll_prompt": {"before": "Player ", "after": " press ...", "spaces": 15}, ...
//    "shortcuts": [...], "cards": [...], "farewell": "...", "title_question": "...",
//    "play_prompt": "..."}
// A message with no number has "after": null.
#include <cstdio>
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

} // namespace

int main() {
    std::string kinds = "[";
    for (int k = 0; k <= static_cast<int>(quill::kLastKeyWait); ++k)
        kinds += (k ? ", " : "") + quoted(quill::kind_name(static_cast<quill::KeyWait>(k)));
    std::printf("{\"kinds\": %s],\n", kinds.c_str());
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
    return 0;
}
