// The fonts compiled into the program, from the tables the build writes
// (builtin.h), each unpacked on first use.
#include <utility>
#include <vector>

#include "platform/fonts/builtin.h"

namespace pc::fonts {
namespace {

BitmapFont unpacked(const tables::Bitmap& table) {
    BitmapFont font;
    font.width = table.width;
    font.height = table.height;
    const std::size_t rows = 256u * table.height;
    font.bits.resize(rows * table.width);
    for (std::size_t row = 0; row < rows; ++row)
        for (int x = 0; x < table.width; ++x)
            font.bits[row * table.width + x] = (table.rows[row] >> (7 - x)) & 1;
    return font;
}

StrokeFont unpacked(const tables::Stroke& table) {
    StrokeFont font;
    font.first = table.first;
    font.glyphs.resize(table.glyphs);
    const std::int8_t* at = table.points;
    for (StrokeGlyph& glyph : font.glyphs) {
        glyph.left = *at++;
        glyph.right = *at++;
        std::vector<StrokePoint> stroke;
        for (; *at != tables::kGlyphEnd; ++at) {
            if (*at == tables::kPenUp) {
                glyph.strokes.push_back(std::move(stroke));
                stroke.clear();
            } else {
                const StrokePoint from = stroke.empty() ? StrokePoint{0, 0} : stroke.back();
                stroke.push_back({from.x + at[0], from.y + at[1]});
                ++at;
            }
        }
        ++at;
    }
    return font;
}

// A stroked font: unpacked from its table once asked for, or what a test put
// in its place.
struct StrokeSlot {
    const tables::Stroke& table;
    bool filled = false;
    std::optional<StrokeFont> font;

    const StrokeFont* get() {
        if (!filled) {
            font = unpacked(table);
            filled = true;
        }
        return font ? &*font : nullptr;
    }
};

// Function-local, so that a font used while another file's statics are set
// up is still ready.
StrokeSlot& slot(int font) {
    static StrokeSlot triplex{tables::triplex, false, {}};
    static StrokeSlot small{tables::small, false, {}};
    return font == 1 ? triplex : small;
}

} // namespace

const BitmapFont& font8x8() {
    static const BitmapFont font = unpacked(tables::vga8);
    return font;
}

const BitmapFont& font8x16() {
    static const BitmapFont font = unpacked(tables::vga16);
    return font;
}

const StrokeFont* triplex_font() {
    return slot(1).get();
}
const StrokeFont* small_font() {
    return slot(2).get();
}

void replace_stroke_font(int font, std::optional<StrokeFont> replacement) {
    StrokeSlot& s = slot(font);
    s.font = std::move(replacement);
    s.filled = true;
}

void restore_stroke_font(int font) {
    StrokeSlot& s = slot(font);
    s.font.reset();
    s.filled = false;
}

} // namespace pc::fonts
