// The instructions screen, painted over the title. Its fill is bounded only
// by the title's dark-grey hatch, so it repaints the whole ellipse. It leaves
// font 0 at size 2 current: the board's side panel is drawn in it.
#include "board/board.h"
#include "game/key_waits.h"
#include "game/services.h"
#include "screens/screens.h"

namespace quill {
namespace {

// One row every 18 pixels from y 33; the first eleven start at x 11, the
// rest at x 15. Empty rows draw nothing.
constexpr const char* kRows[23] = {
    "Welcome to Quillmarsh Race. In this",
    "game you will advance your piece ",
    "across the board by rolling the dice",
    "in an effort to be the first to finish",
    "the race. Cards that affect movement",
    "will be drawn when your piece lands on",
    "a sqare with a dot on it and there are",
    "also several squares with short-cuts.",
    "The pieces will look like this:",
    "",
    "",
    "",
    "Player 1:",
    "",
    "Player 2:",
    "",
    "Player 3:",
    "",
    "Player 4:",
    "",
    "",
    kPlayRow,
    "       Press q to quit at any time.",
};

// The sample pieces stand right of their labels, not evenly spaced.
constexpr int kBarTop[4] = {228, 266, 303, 336};
constexpr int kBarBottom[4] = {248, 286, 323, 356};

void text() {
    setcolor(pc::RED);
    settextstyle(pc::DEFAULT_FONT, 0, 2);
    settextjustify(0, 0);
    for (int r = 0; r < 23; ++r)
        outtextxy(vx + (r < 11 ? 11 : 15), vy + 33 + 18 * r, kRows[r]);
}

// The bars have no outline: the cyan is for the next screen.
void samples() {
    setcolor(pc::CYAN);
    for (int k = 1; k <= 4; ++k) {
        setfillstyle(pc::SOLID_FILL, c[k]);
        bar(vx + 164, vy + kBarTop[k - 1], vx + 186, vy + kBarBottom[k - 1]);
    }
}

} // namespace

// Any key goes on to the board, q included; a two-code key is taken whole.
void inst() {
    setfillstyle(pc::LTSLASH_FILL, pc::DARKGRAY);
    floodfill(vx + 253, vy + 224, pc::DARKGRAY);
    text();
    samples();
    key_wait(static_cast<int>(KeyWait::instructions), 0);
    while (getch() == 0)
        delay(10);
}

} // namespace quill
