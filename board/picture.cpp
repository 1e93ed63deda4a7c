// The board picture. Later steps cover earlier ones, so the order of the
// steps is part of the picture; each fill relies on the outline drawn just
// before it and on what the earlier screens left.
#include <cstddef>

#include "board/board.h"
#include "board/river.h"
#include "game/services.h"

namespace quill {
namespace {

// The box colours repeat along the track every five cells.
constexpr int kBoxColour[5] = {pc::LIGHTRED, pc::LIGHTGREEN, pc::LIGHTGRAY, pc::CYAN, pc::YELLOW};

// The trail's outline; its last point lies on its first line, so the four
// lines close it.
constexpr std::int16_t kTrail[5][2] = {{110, 310}, {219, 241}, {229, 249}, {117, 320}, {113, 308}};

constexpr const char* kPanel[5] = {"**********", "Quill-", "marsh", "Race!", "**********"};

template <std::size_t N>
void chain(const std::int16_t (&pts)[N][2]) {
    for (std::size_t i = 0; i + 1 < N; ++i)
        line(vx + pts[i][0], vy + pts[i][1], vx + pts[i + 1][0], vy + pts[i + 1][1]);
}

// No earlier screen paints brown, so this one fill covers the whole screen.
void background() {
    setfillstyle(pc::WIDE_DOT_FILL, pc::BROWN);
    floodfill(vx + 246, vy + 223, pc::BROWN);
}

void river() {
    setcolor(pc::BLUE);
    chain(lbank);
    chain(rbank);
    setfillstyle(pc::INTERLEAVE_FILL, pc::BLUE);
    floodfill(vx + 472, vy + 174, pc::BLUE);
}

// Breaks up the banks' runs along the bottom row: the left one keeps only
// x 262, the right one every other pair of pixels.
void bottom_row() {
    for (int px = 241; px <= 261; ++px)
        putpixel(vx + px, vy + 479, pc::BLACK);
    for (int px = 332; px <= 352; px += 4) {
        putpixel(vx + px, vy + 479, pc::BLACK);
        putpixel(vx + px + 1, vy + 479, pc::BLACK);
    }
}

void cells() {
    for (int k = 1; k <= 40; ++k) {
        setfillstyle(pc::SOLID_FILL, kBoxColour[(k - 1) % 5]);
        bar(vx + xx[k] - 25, vy + yy[k] - 25, vx + xx[k] + 25, vy + yy[k] + 25);
    }
}

// Centred two pixels left of the Finish cell; it covers cell 40's left edge.
void finish_circle() {
    setcolor(pc::DARKGRAY);
    circle(vx + 68, vy + 125, 44);
    setfillstyle(pc::BKSLASH_FILL, pc::DARKGRAY);
    floodfill(vx + 62, vy + 133, pc::DARKGRAY);
}

// From cell 7 across the river up to cell 15.
void bridge() {
    setfillstyle(pc::LTBKSLASH_FILL, pc::BROWN);
    bar(vx + 363, vy + 413, vx + 386, vy + 339);
}

// Drawn in the text style that the instructions screen leaves current:
// font 0 at size 2, so ten asterisks reach the right edge of the screen.
void panel() {
    setcolor(pc::WHITE);
    settextjustify(0, 0);
    for (int i = 0; i < 5; ++i)
        outtextxy(vx + 480, vy + 136 + 33 * i, kPanel[i]);
}

// Still white from the panel.
void finish_label() {
    settextstyle(pc::TRIPLEX_FONT, 0, 1);
    settextjustify(0, 0);
    outtextxy(vx + 34, vy + 129, "Finish!");
}

// From cell 39 to cell 34.
void shortcut_bar() {
    setfillstyle(pc::INTERLEAVE_FILL, pc::DARKGRAY);
    bar(vx + 176, vy + 115, vx + 316, vy + 133);
}

// From cell 20 up to cell 26.
void trail() {
    setcolor(pc::WHITE);
    chain(kTrail);
    setfillstyle(pc::SLASH_FILL, pc::WHITE);
    floodfill(vx + 160, vy + 286, pc::WHITE);
}

} // namespace

void drsc() {
    vx = 0;
    vy = 0;
    background();
    river();
    bottom_row();
    cells();
    finish_circle();
    bridge();
    draw_dots();
    panel();
    finish_label();
    shortcut_bar();
    trail();
}

} // namespace quill
