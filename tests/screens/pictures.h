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
#include "platform/pc.h"
#include "screens/screens.h"

namespace pics {

constexpr int W = pc::kScreenWidth;
constexpr int H = pc::kScreenHeight;

using Picture = pc::Screen;

struct Outcome {
    pc::headless::Result result;
    Picture screen;
};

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
inline void game() {
    quill::reset_globals();
    quill::main();
}

// The screens up to the board picture, in the game's order, without the turns.
inline void up_to_board() {
    quill::reset_globals();
    open_graphics();
    quill::intro();
    quill::df();
    quill::inst();
    quill::drsc();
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
        for (int x = 0; x < 8; ++x) t.v[y][x] = r.screen.at(x, y);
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
// character fills an 8s x 8s cell ending on row y - 1. Returns which cells
// hold colour and which the text says should (every non-space character).
inline std::string cells_with(const Picture& pic, int colour, int x, int y, int s, int count) {
    std::string seen;
    for (int i = 0; i < count; ++i) {
        bool any = false;
        for (int py = y - 8 * s; py < y; ++py)
            for (int px = x + 8 * s * i; px < x + 8 * s * (i + 1); ++px)
                if (Picture::inside(px, py) && pic.at(px, py) == colour) any = true;
        seen += any ? '#' : ' ';
    }
    return seen;
}

inline std::string inked(const std::string& text) {
    std::string s;
    for (char ch : text) s += ch == ' ' ? ' ' : '#';
    return s;
}

inline double dist(int x, int y, double cx, double cy) { return std::hypot(x - cx, y - cy); }

inline int count(const Picture& pic, int colour) {
    int n = 0;
    for (auto v : pic.pixels) n += v == colour;
    return n;
}

}  // namespace pics
