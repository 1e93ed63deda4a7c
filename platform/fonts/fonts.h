// The fonts compiled into the program, and their parsers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace pc::fonts {

// Raised by a parser on malformed data; what() says what is wrong.
struct FontError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A fixed-size bitmap font with a glyph for every byte code 0-255.
struct BitmapFont {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bits; // 256 glyphs x height rows x width columns, 0 or 1
    bool pixel(unsigned char code, int x, int y) const {
        return bits[(static_cast<std::size_t>(code) * height + y) * width + x] != 0;
    }
};

// PSF (version 1 or 2, optionally with a Unicode table). Byte codes are read
// as Latin-1 through the table, so ASCII text draws as ASCII.
BitmapFont parse_psf(const std::uint8_t* data, std::size_t size);

// A stroked (Hershey) font: each glyph is polylines in font units, y down,
// measured from the glyph's centre line and the font's baseline.
struct StrokePoint {
    int x, y;
};
struct StrokeGlyph {
    int left = 0, right = 0;                       // advance = right - left
    std::vector<std::vector<StrokePoint>> strokes; // pen-down polylines
};
struct StrokeFont {
    std::vector<StrokeGlyph> glyphs; // indexed by code - first
    int first = 32;
    const StrokeGlyph* glyph(unsigned char code) const {
        if (code < first || static_cast<std::size_t>(code - first) >= glyphs.size()) return nullptr;
        return &glyphs[code - first];
    }
};
// Hershey .jhf text.
StrokeFont parse_jhf(const char* data, std::size_t size);

// The built-in fonts, parsed by the build (builtin.h) and unpacked once.
const BitmapFont& font8x8();  // font 0 of the graphics screen
const BitmapFont& font8x16(); // the status line's font
// nullptr when the font is unusable (only ever a test's malformed data: the
// build has parsed the built-in ones).
const StrokeFont* triplex_font(); // font 1
const StrokeFont* small_font();   // font 2

} // namespace pc::fonts
