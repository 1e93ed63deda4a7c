// Text on the graphics screen: font 0 is the 8 x 8 bitmap font drawn in
// n x n blocks; fonts 1 (triplex) and 2 (small) are Hershey stroke fonts
// drawn with line. Text is laid out in its own frame (u along the text from
// its start, v down from its bottom line), justified, then turned onto the
// screen: direction 1 runs upwards, rotated a quarter turn anticlockwise.
#include <algorithm>
#include <cstring>

#include "platform/fonts/fonts.h"
#include "platform/graphics/screen.h"
#include "platform/graphics/state.h"
#include "platform/pc.h"

namespace pc {
namespace {

constexpr int kMaxSize = 10;

struct Ratio {
    long num, den;
};

// Each stroked size as a multiple of the design size (size 4).
constexpr Ratio kSizeFactor[kMaxSize] = {{3, 5}, {2, 3}, {3, 4}, {1, 1}, {4, 3},
                                         {5, 3}, {2, 1}, {5, 2}, {3, 1}, {4, 1}};

// Pixels per Hershey unit at size 4. Triplex at 1: "Finish!" at size 1 sits
// centred in the Finish circle. Small at 1/2: the title at size 10 has capitals
// 42 pixels high, as large as its two lines 53 pixels apart allow.
constexpr Ratio kDesignScale[3] = {{0, 1}, {1, 1}, {1, 2}};

// The Hershey roman glyphs stand on y = 9; their capitals rise to y = -12.
constexpr int kBaseline = 9;
constexpr int kCapTop = -12;

// nullptr for font 0, and for a stroked font whose data is unusable.
const fonts::StrokeFont* stroke_font(int font) {
    if (font == TRIPLEX_FONT) return fonts::triplex_font();
    if (font == SMALL_FONT) return fonts::small_font();
    return nullptr;
}

// units * r rounded to the nearest pixel, halves upwards, so a glyph keeps
// its shape wherever it lands.
int scaled(long units, Ratio r) {
    const long twice = 2 * units * r.num + r.den, den = 2 * r.den;
    return static_cast<int>(twice >= 0 ? twice / den : -((-twice + den - 1) / den));
}

// Maps the text's frame onto the screen after justification.
struct Frame {
    int x, y;
    bool upwards;

    void plot(int u, int v) const {
        const int sx = upwards ? x + v : x + u, sy = upwards ? y - u : y + v;
        if (Screen::inside(sx, sy)) screen().set(sx, sy, gstate().colour);
    }
    void stroke(int u1, int v1, int u2, int v2) const {
        if (upwards)
            line(x + v1, y - u1, x + v2, y - u2);
        else
            line(x + u1, y + v1, x + u2, y + v2);
    }
};

// The frame that puts a text of this width and height where the current
// justification asks: horiz 0 left/1 centre/2 right of x, vert 0 bottom/1
// centre/2 top at y; other values count as left and bottom.
Frame justified(int x, int y, int width, int height) {
    const GraphicsState& g = gstate();
    const int du = g.horiz == 1 ? -width / 2 : g.horiz == 2 ? -width : 0;
    const int dv = g.vert == 1 ? height / 2 : g.vert == 2 ? height : 0;
    const bool upwards = g.direction == 1;
    return upwards ? Frame{x + dv, y - du, true} : Frame{x + du, y + dv, false};
}

void draw_bitmap(int x, int y, const unsigned char* text, int length) {
    const fonts::BitmapFont& font = fonts::font8x8();
    const int n = gstate().char_size, cell = font.width * n, height = font.height * n;
    const Frame frame = justified(x, y, cell * length, height);
    for (int i = 0; i < length; ++i)
        for (int row = 0; row < font.height; ++row)
            for (int col = 0; col < font.width; ++col) {
                if (!font.pixel(text[i], col, row)) continue;
                const int u = i * cell + col * n, v = row * n - height;
                for (int a = 0; a < n; ++a)
                    for (int b = 0; b < n; ++b)
                        frame.plot(u + a, v + b);
            }
}

// A code without a glyph of its own draws as '?'; nullptr when neither exists.
const fonts::StrokeGlyph* glyph_or_mark(const fonts::StrokeFont& font, unsigned char code) {
    const fonts::StrokeGlyph* glyph = font.glyph(code);
    return glyph ? glyph : font.glyph('?');
}

void draw_stroked(const fonts::StrokeFont& font, Ratio scale, int x, int y,
                  const unsigned char* text, int length) {
    long advance = 0;
    for (int i = 0; i < length; ++i)
        if (const auto* glyph = glyph_or_mark(font, text[i])) advance += glyph->right - glyph->left;
    const Frame frame = justified(x, y, scaled(advance, scale), scaled(kBaseline - kCapTop, scale));
    long pen = 0; // in font units, so rounding never accumulates
    for (int i = 0; i < length; ++i) {
        const fonts::StrokeGlyph* glyph = glyph_or_mark(font, text[i]);
        if (!glyph) continue;
        for (const auto& stroke : glyph->strokes) {
            auto u = [&](const fonts::StrokePoint& p) {
                return scaled(pen + p.x - glyph->left, scale);
            };
            auto v = [&](const fonts::StrokePoint& p) { return scaled(p.y - kBaseline, scale); };
            if (stroke.size() == 1)
                frame.stroke(u(stroke[0]), v(stroke[0]), u(stroke[0]), v(stroke[0]));
            for (std::size_t k = 1; k < stroke.size(); ++k)
                frame.stroke(u(stroke[k - 1]), v(stroke[k - 1]), u(stroke[k]), v(stroke[k]));
        }
        pen += glyph->right - glyph->left;
    }
}

} // namespace

// Sizes below 1 count as 1 and above 10 as 10, for every font. A stroked
// font whose data is unusable, or an unknown font, gives font 0 size 1.
void settextstyle(int font, int direction, int charsize) {
    require_graphics();
    GraphicsState& g = gstate();
    g.direction = direction == 1 ? 1 : 0;
    g.font = font;
    g.char_size = std::clamp(charsize, 1, kMaxSize);
    if (font != DEFAULT_FONT && !stroke_font(font)) {
        g.font = DEFAULT_FONT;
        g.char_size = 1;
    }
}

void outtextxy(int x, int y, const char* text) {
    require_graphics();
    if (!text || !*text) return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    // Far more characters than any screen shows; keeps the layout in int.
    const int length = static_cast<int>(std::min<std::size_t>(std::strlen(text), 1 << 20));
    const GraphicsState& g = gstate();
    const fonts::StrokeFont* font = stroke_font(g.font);
    if (!font) {
        draw_bitmap(x, y, bytes, length);
        return;
    }
    const Ratio design = kDesignScale[g.font], factor = kSizeFactor[g.char_size - 1];
    draw_stroked(*font, {design.num * factor.num, design.den * factor.den}, x, y, bytes, length);
}

} // namespace pc
