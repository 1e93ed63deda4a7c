// Hershey fonts in James Hurt's .jhf text format. Each glyph is a record:
// a 5-character glyph number, a 3-character count of coordinate pairs, then
// the pairs, each coordinate a character offset from 'R'. The first pair is
// the glyph's left and right extent; " R" lifts the pen. A long record goes
// on over the following lines, always between two pairs. Glyphs follow one
// another from code 32. Every read is checked: the text may be anything.
#include <string>

#include "platform/fonts/fonts.h"

namespace pc::fonts {
namespace {

constexpr std::size_t kMaxGlyphs = 256 - 32;

class JhfReader {
  public:
    JhfReader(const char* data, std::size_t size) : data_(data), size_(size) {}

    StrokeFont read() {
        StrokeFont font;
        while (skip_blank_lines()) {
            if (font.glyphs.size() == kMaxGlyphs)
                fail("more than " + std::to_string(kMaxGlyphs) + " glyphs");
            font.glyphs.push_back(glyph(font.first + font.glyphs.size()));
        }
        if (font.glyphs.empty()) fail("has no glyphs");
        return font;
    }

  private:
    const char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    int line_ = 1;

    [[noreturn]] void fail(const std::string& why) const {
        throw FontError("Hershey font, line " + std::to_string(line_) + ": " + why);
    }
    static bool is_break(char c) { return c == '\n' || c == '\r'; }
    bool at_end() const { return at_ >= size_; }
    bool at_line_end() const { return at_end() || is_break(data_[at_]); }

    // Steps over one line break ("\n" or "\r\n").
    void next_line() {
        if (data_[at_] == '\r') ++at_;
        if (at_end() || data_[at_] != '\n') fail("stray carriage return");
        ++at_;
        ++line_;
    }
    // Skips lines of spaces; false at the end of the text.
    bool skip_blank_lines() {
        for (;;) {
            std::size_t end = at_;
            while (end < size_ && data_[end] == ' ')
                ++end;
            if (end >= size_) return false;
            if (!is_break(data_[end])) return true;
            at_ = end;
            next_line();
        }
    }

    // A right-aligned decimal field of `width` characters.
    int field(int width, const char* what) {
        int value = 0, digits = 0;
        for (int i = 0; i < width; ++i, ++at_) {
            if (at_line_end()) fail(std::string(what) + " is cut short");
            const char c = data_[at_];
            if (c >= '0' && c <= '9') {
                value = value * 10 + (c - '0');
                ++digits;
            } else if (c != ' ' || digits > 0) {
                fail(std::string("bad character in ") + what);
            }
        }
        if (digits == 0) fail(std::string(what) + " is blank");
        return value;
    }

    static bool is_coordinate(char c) { return c > ' ' && c < 0x7F; }

    // The next pair of the record; a line break may come before it.
    void pair(char& a, char& b, std::size_t g) {
        if (!at_end() && is_break(data_[at_])) next_line();
        if (at_end()) fail("glyph " + std::to_string(g) + " is truncated");
        if (at_ + 1 >= size_ || is_break(data_[at_ + 1]))
            fail("glyph " + std::to_string(g) + " has an odd number of coordinate characters");
        a = data_[at_];
        b = data_[at_ + 1];
        at_ += 2;
    }

    StrokeGlyph glyph(std::size_t g) {
        field(5, "glyph number");
        const int count = field(3, "coordinate count");
        if (count < 1) fail("glyph " + std::to_string(g) + " has no extents");
        StrokeGlyph glyph;
        char a, b;
        pair(a, b, g);
        if (!is_coordinate(a) || !is_coordinate(b))
            fail("bad extents of glyph " + std::to_string(g));
        glyph.left = a - 'R';
        glyph.right = b - 'R';
        if (glyph.left > glyph.right)
            fail("glyph " + std::to_string(g) + " ends left of its start");
        std::vector<StrokePoint> stroke;
        for (int i = 1; i < count; ++i) {
            pair(a, b, g);
            if (a == ' ' && b == 'R') {
                end_stroke(glyph, stroke);
            } else if (is_coordinate(a) && is_coordinate(b)) {
                stroke.push_back({a - 'R', b - 'R'});
            } else {
                fail("bad coordinate in glyph " + std::to_string(g));
            }
        }
        end_stroke(glyph, stroke);
        finish_record(g, count);
        return glyph;
    }

    static void end_stroke(StrokeGlyph& glyph, std::vector<StrokePoint>& stroke) {
        if (!stroke.empty()) glyph.strokes.push_back(std::move(stroke));
        stroke.clear();
    }

    // After its last pair a record may only have trailing spaces.
    void finish_record(std::size_t g, int count) {
        while (!at_line_end() && data_[at_] == ' ')
            ++at_;
        if (!at_line_end())
            fail("glyph " + std::to_string(g) + " has more than its " + std::to_string(count) +
                 " pairs");
        if (!at_end()) next_line();
    }
};

} // namespace

StrokeFont parse_jhf(const char* data, std::size_t size) {
    return JhfReader(data, size).read();
}

} // namespace pc::fonts
