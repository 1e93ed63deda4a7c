// The title screen. Its first fill meets no border, so it covers the blank
// screen; the red fill is held by the ellipse alone. The instructions screen
// relies on no dark grey being left inside the ellipse.
#include "board/board.h"
#include "game/key_waits.h"
#include "game/services.h"
#include "screens/screens.h"

namespace quill {
namespace {

void hatch() {
    setcolor(pc::DARKGRAY);
    setfillstyle(pc::LTBKSLASH_FILL, pc::DARKGRAY);
    floodfill(vx + 258, vy + 216, pc::DARKGRAY);
}

void red_ellipse() {
    setcolor(pc::RED);
    ellipse(vx + 320, vy + 236, 0, 360, 309, 150);
    setfillstyle(pc::LTSLASH_FILL, pc::RED);
    floodfill(vx + 358, vy + 242, pc::RED);
}

void title() {
    setcolor(pc::WHITE);
    settextstyle(pc::SMALL_FONT, 0, 12);
    settextjustify(0, 0);
    outtextxy(vx + 97, vy + 187, "Quillmarsh ");
    outtextxy(vx + 97, vy + 240, "     Race!");
}

// On the hatch at the bottom edge: its letters have no descenders, which
// the edge would cut off.
void credit() {
    settextstyle(pc::SMALL_FONT, 0, 7);
    settextjustify(0, 0);
    outtextxy(vx + 100, vy + 477, "Made at the Marsh Mill");
}

void question() {
    setcolor(pc::LIGHTBLUE);
    settextstyle(pc::TRIPLEX_FONT, 0, 3);
    settextjustify(0, 0);
    outtextxy(vx + 121, vy + 297, kTitleQuestion);
}

} // namespace

void intro() {
    vx = 0;
    vy = 0;
    hatch();
    red_ellipse();
    title();
    credit();
    question();
    key_wait(static_cast<int>(KeyWait::title), 0); // main reads the answer
}

} // namespace quill
