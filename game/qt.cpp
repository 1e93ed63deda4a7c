// The key wait of a turn, and the one way out of the game.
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

void bye() {
    closegraph();
    cout << "Thank you for playing!";
    exit(0);
}

} // namespace quill
