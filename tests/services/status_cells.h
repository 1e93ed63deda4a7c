// Reads the status line back from the screen, cell by cell, so tests can
// compare what is drawn with the text they expect.
#pragma once

#include <string>

#include "platform/fonts/fonts.h"
#include "platform/graphics/screen.h"

namespace cells {

constexpr int kColumns = 80;

// True when cell col holds exactly the glyph of code: white bits, black rest.
inline bool holds(const pc::Screen& s, int col, unsigned char code) {
    const pc::fonts::BitmapFont& font = pc::fonts::font8x16();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            const int want = font.pixel(code, x, y) ? pc::WHITE : pc::BLACK;
            if (s.at(col * 8 + x, y) != want) return false;
        }
    }
    return true;
}

// The printable character drawn in each cell of row 0; '?' where a cell holds
// no such glyph (a picture, or a cell never written).
inline std::string row(const pc::Screen& s) {
    std::string text;
    for (int col = 0; col < kColumns; ++col) {
        char found = '?';
        for (int c = ' '; c <= '~' && found == '?'; ++c) {
            if (holds(s, col, static_cast<unsigned char>(c))) found = static_cast<char>(c);
        }
        text += found;
    }
    return text;
}

} // namespace cells
