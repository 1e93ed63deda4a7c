// The built-in fonts as the build writes them: tools/font_tables.cpp parses
// the Debian files with the parsers of fonts.h and writes these tables, so
// the program carries the fonts ready to use and no parser. builtin.cpp
// unpacks each on first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/fonts/fonts.h"

namespace pc::fonts::tables {

// A bitmap font of at most 8 columns: 256 glyphs of `height` rows, one byte
// a row, its leftmost pixel in the high bit.
struct Bitmap {
    int width;
    int height;
    const std::uint8_t* rows;
};

// A stroked font's glyphs from code `first` on, one after another: the left
// and right extents, then each stroke's points as x, y pairs, kPenUp after
// each stroke and kGlyphEnd after the glyph. A stroke's first point is where
// it is, each next one the step from the one before (small numbers, which
// compress better); no number is either marker.
constexpr std::int8_t kPenUp = -128;
constexpr std::int8_t kGlyphEnd = -127;
struct Stroke {
    int first;
    std::size_t glyphs;
    const std::int8_t* points;
};

extern const Bitmap vga8;    // console-setup's Lat15-VGA8, font 0 of the graphics screen
extern const Bitmap vga16;   // Lat15-VGA16, the status line's
extern const Stroke triplex; // Hershey's rowmant, font 1
extern const Stroke small;   // rowmans, font 2

} // namespace pc::fonts::tables

namespace pc::fonts {

// Puts a stroked font (1 or 2) in place of the built-in one, or none (the
// font is then unusable), until restore_stroke_font; for testing.cpp only.
void replace_stroke_font(int font, std::optional<StrokeFont> replacement);
void restore_stroke_font(int font);

} // namespace pc::fonts
