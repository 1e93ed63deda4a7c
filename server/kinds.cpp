#include "server/kinds.h"

namespace rooms {

const char* kind_name(int kind) {
    static const char* const kNames[] = {"none",      "title", "instructions", "roll", "move",
                                         "draw_card", "card",  "shortcut",     "win"};
    return kind >= 0 && kind <= 8 ? kNames[kind] : "none";
}

bool quits_at(int kind) {
    return kind >= 3 && kind <= 7;
}

} // namespace rooms
