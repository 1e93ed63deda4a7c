// Helpers for checking the opening screens and the board picture on the
// headless screen.
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "board/board.h"
#include "game/game.h"
#include "platform/backends/headless/headless.h"
#include "platform/fonts/fonts.h"
#include "platform/pc.h"
#include "replay/pictures.h"
#include "replay/replay.h"
#include "screens/screens.h"

namespace pics {

constexpr int W = pc::kScreenWidth;
constexpr int H = pc::kScreenHeight;

using Picture = pc::Screen;

struct Outcome {
    pc::headless::Result result;
    Picture screen;
};

// Runs a drawing routine on a fresh platform, with the clock at a fixed
// time. The game's globals stay as the last run left them.
inline Outcome run(const std::function<void()>& routine, std::vector<int> keys = {},
                   bool typed_ahead = false) {
    pc::headless::Script script;
    script.keys = std::move(keys);
    script.typed_ahead = typed_ahead;
    script.wall_seconds = 1000;
    Outcome r;
    r.result = pc::headless::run(routine, script);
    r.screen = pc::headless::last_screen();
    return r;
}

inline void open_graphics() {
    int driver = 0, mode = 0;
    pc::initgraph(&driver, &mode, "");
}

// The game from its start, as the program runs it.
inline Outcome play(std::vector<int> keys, bool typed_ahead = false) {
    Outcome r;
    r.result = replay::play({1000, std::move(keys), typed_ahead}).result;
    r.screen = pc::headless::last_screen();
    return r;
}

// The pixels one text leaves on a blank screen: the ink a picture must
// show for it, given the font, size and place it is meant to have.
inline Picture text_alone(int font, int size, int x, int y, const char* text) {
    return run([=] {
               open_graphics();
               pc::setcolor(pc::WHITE);
               pc::settextstyle(font, 0, size);
               pc::settextjustify(0, 0);
               pc::outtextxy(x, y, text);
           })
        .screen;
}

// Pixels inside the box (x0..x1, y0..y1) where one picture shows colour a and
// the other colour b disagree: one has it and the other not.
inline int ink_differences(const Picture& got, int a, const Picture& want, int b, int x0, int y0,
                           int x1, int y1) {
    int wrong = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            wrong += (got.at(x, y) == a) != (want.at(x, y) == b);
    return wrong;
}

// The 8 x 8 tile of a fill style in a colour, as bar paints it at (0,0).
// Patterns are aligned to the screen, so pixel (x, y) of any fill in this
// style takes the tile's value at (x & 7, y & 7).
struct Tile {
    std::array<std::array<int, 8>, 8> v{};
    int at(int x, int y) const { return v[y & 7][x & 7]; }
};

inline Tile tile(int style, int colour) {
    Outcome r = run([=] {
        open_graphics();
        pc::setfillstyle(style, colour);
        pc::bar(0, 0, 7, 7);
    });
    Tile t;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            t.v[y][x] = r.screen.at(x, y);
    return t;
}

// Pixels reached from a seed by side steps without touching the border
// colour: the inside of an outline drawn alone on a blank screen.
struct Mask {
    std::vector<bool> in = std::vector<bool>(W * H, false);
    bool at(int x, int y) const { return in[y * W + x]; }
};

inline Mask region(const Picture& pic, int sx, int sy, int border) {
    Mask m;
    std::vector<int> todo{sy * W + sx};
    m.in[sy * W + sx] = true;
    while (!todo.empty()) {
        int i = todo.back();
        todo.pop_back();
        int x = i % W, y = i / W;
        const int nx[4] = {x - 1, x + 1, x, x};
        const int ny[4] = {y, y, y - 1, y + 1};
        for (int k = 0; k < 4; ++k) {
            if (!Picture::inside(nx[k], ny[k])) continue;
            int j = ny[k] * W + nx[k];
            if (m.in[j] || pic.at(nx[k], ny[k]) == border) continue;
            m.in[j] = true;
            todo.push_back(j);
        }
    }
    return m;
}

// A text row of font 0 at size s, left-bottom justified at (x, y): each
// character is its 8 x 8 glyph with every dot s x s pixels, in a cell ending
// on row y - 1. Counts the pixels of the row that disagree: not in colour
// where the glyph has a dot, or in colour where it has none.
inline int glyph_mismatches(const Picture& pic, int colour, int x, int y, int s,
                            const std::string& text) {
    const pc::fonts::BitmapFont& font = pc::fonts::font8x8();
    int bad = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        for (int gy = 0; gy < 8 * s; ++gy)
            for (int gx = 0; gx < 8 * s; ++gx) {
                int px = x + 8 * s * static_cast<int>(i) + gx, py = y - 8 * s + gy;
                if (!Picture::inside(px, py)) continue;
                bool dot = font.pixel(static_cast<unsigned char>(text[i]), gx / s, gy / s);
                bad += (pic.at(px, py) == colour) != dot;
            }
    return bad;
}

inline double dist(int x, int y, double cx, double cy) {
    return std::hypot(x - cx, y - cy);
}

inline int count(const Picture& pic, int colour) {
    int n = 0;
    for (auto v : pic.pixels)
        n += v == colour;
    return n;
}

} // namespace pics
