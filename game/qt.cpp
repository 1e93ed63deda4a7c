// The key wait of a turn, its message, and the one way out of the game.
#include "game/game.h"
#include "game/services.h"

namespace quill {

// A two-code key counts as one: its second code is the one tested.
void qt() {
    g = getch();
    while (g == 0)
        g = getch();
    if (g == 81 || g == 113) bye(); // Q or q
}

void ask(KeyWait kind, const Message& message, int number) {
    cout << message.before;
    if (message.after) cout << number << message.after;
    cout << blanks_and_return(message.spaces);
    key_wait(static_cast<int>(kind), x);
}

void bye() {
    closegraph();
    cout << kFarewell;
    exit(0);
}

} // namespace quill
