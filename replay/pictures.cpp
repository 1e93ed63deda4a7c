// The pictures: each one where the game shows it, from a headless run.
#include "replay/pictures.h"

#include <stdexcept>
#include <string>

#include "board/board.h"
#include "platform/fonts/fonts.h"
#include "platform/pc.h"
#include "replay/replay.h"
#include "screens/screens.h"

namespace replay {
namespace {

// Three players, a fixed clock for the dice and keys for some fifteen turns:
// the game stops at the key wait after the last one.
Input midgame_input() {
    Input input{1700000000, {'3'}};
    input.keys.resize(1 + 46, ' ');
    return input;
}

void open_graphics() {
    int driver = 0, mode = 0;
    pc::initgraph(&driver, &mode, "");
}

// A 48 x 48 bar in each of the twelve fill styles, in white on black.
void fill_patterns() {
    open_graphics();
    for (int style = pc::EMPTY_FILL; style <= pc::CLOSE_DOT_FILL; ++style) {
        pc::setfillstyle(style, pc::WHITE);
        pc::bar(4 + 53 * style, 8, 4 + 53 * style + 47, 8 + 47);
    }
}

// All 256 glyphs of a bitmap font, 32 to a row, white on black.
void bitmap_glyphs(const pc::fonts::BitmapFont& font, int left, int top) {
    for (int code = 0; code < 256; ++code)
        for (int y = 0; y < font.height; ++y)
            for (int x = 0; x < font.width; ++x)
                if (font.pixel(static_cast<unsigned char>(code), x, y))
                    pc::putpixel(left + (code % 32) * font.width + x,
                                 top + (code / 32) * font.height + y, pc::WHITE);
}

// The printable ASCII glyphs of a stroked font, in three lines.
void stroked_glyphs(int font, int size, int top, int spacing) {
    pc::settextstyle(font, 0, size);
    pc::settextjustify(0, 2);
    std::string line;
    for (int code = 32, row = 0; code < 127; ++code) {
        line += static_cast<char>(code);
        if (line.size() == 32 || code == 126) {
            pc::outtextxy(4, top + spacing * row++, line.c_str());
            line.clear();
        }
    }
}

void glyphs() {
    open_graphics();
    bitmap_glyphs(pc::fonts::font8x8(), 0, 0);
    bitmap_glyphs(pc::fonts::font8x16(), 320, 0);
    pc::setcolor(pc::WHITE);
    stroked_glyphs(pc::TRIPLEX_FONT, 1, 140, 36);
    stroked_glyphs(pc::SMALL_FONT, 6, 260, 36);
    stroked_glyphs(pc::DEFAULT_FONT, 2, 380, 24);
}

Game show(Picture picture) {
    switch (picture) {
    case Picture::title:
        return play({});
    case Picture::instructions:
        return play({0, {'3'}});
    case Picture::board:
        return run([] { opening(Picture::board); }, {0, {' '}});
    case Picture::midgame:
        return play(midgame_input());
    case Picture::fill_patterns:
        return run(fill_patterns, {});
    case Picture::glyphs:
        return run(glyphs, {});
    }
    throw std::logic_error("no such picture");
}

} // namespace

const char* name(Picture picture) {
    switch (picture) {
    case Picture::title:
        return "title";
    case Picture::instructions:
        return "instructions";
    case Picture::board:
        return "board";
    case Picture::midgame:
        return "midgame";
    case Picture::fill_patterns:
        return "fill_patterns";
    case Picture::glyphs:
        return "glyphs";
    }
    return "?";
}

void opening(Picture last) {
    open_graphics();
    quill::intro();
    if (last == Picture::title) return;
    quill::df();
    quill::inst();
    if (last == Picture::instructions) return;
    quill::drsc();
}

pc::Screen draw(Picture picture) {
    const Game game = show(picture);
    // The board and the sheets end when their routine returns; the others
    // stop at a key wait.
    const bool returns = picture == Picture::board || picture == Picture::fill_patterns ||
                         picture == Picture::glyphs;
    const bool stopped =
        returns ? !game.result.exited && !game.result.script_ran_out : game.result.script_ran_out;
    if (!stopped)
        throw std::logic_error(std::string("the ") + name(picture) +
                               " picture was not reached: " + game.result.error);
    return pc::headless::last_screen();
}

} // namespace replay
