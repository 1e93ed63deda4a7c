// The PSF and Hershey parsers: the compiled-in fonts (the build's tables of
// them, as the parsers read Debian's files), the layouts each format allows,
// and the malformed inputs each must reject.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/fonts/fonts.h"

namespace {

using pc::fonts::BitmapFont;
using pc::fonts::FontError;
using Bytes = std::vector<std::uint8_t>;

// One glyph's rows as bytes, leftmost pixel in the top bit (fonts up to 8 wide).
std::vector<int> rows(const BitmapFont& font, unsigned char code) {
    std::vector<int> out;
    for (int y = 0; y < font.height; ++y) {
        int row = 0;
        for (int x = 0; x < font.width; ++x)
            row |= font.pixel(code, x, y) << (7 - x);
        out.push_back(row);
    }
    return out;
}

void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// PSF1, 256 glyphs of 8 x 4: glyph g has g in its first row.
Bytes psf1(std::uint8_t mode) {
    Bytes b{0x36, 0x04, mode, 4};
    for (int g = 0; g < 256; ++g)
        b.insert(b.end(), {static_cast<std::uint8_t>(g), 0, 0, 0});
    return b;
}

// PSF2 header for `glyphs` glyphs of width x height, then glyph g's rows all g.
Bytes psf2(std::uint32_t glyphs, std::uint32_t width, std::uint32_t height, bool table) {
    const std::uint32_t row = (width + 7) / 8;
    Bytes b{0x72, 0xb5, 0x4a, 0x86};
    for (std::uint32_t v : {0u, 32u, table ? 1u : 0u, glyphs, height * row, height, width})
        put32(b, v);
    for (std::uint32_t g = 0; g < glyphs; ++g)
        b.insert(b.end(), height * row, static_cast<std::uint8_t>(g));
    return b;
}

void expect_rejected(const std::function<void()>& parse, const std::string& fault) {
    try {
        parse();
        ADD_FAILURE() << "accepted; expected: " << fault;
    } catch (const FontError& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr(fault));
    }
}

TEST(BuiltinFonts, BitmapFontsMapLatin1ThroughTheirUnicodeTables) {
    const BitmapFont& f8 = pc::fonts::font8x8();
    const BitmapFont& f16 = pc::fonts::font8x16();
    ASSERT_EQ(f8.width, 8);
    ASSERT_EQ(f8.height, 8);
    ASSERT_EQ(f16.width, 8);
    ASSERT_EQ(f16.height, 16);
    using R = std::vector<int>;
    EXPECT_EQ(rows(f8, 'A'), (R{0x38, 0x6c, 0xc6, 0xfe, 0xc6, 0xc6, 0xc6, 0}));
    EXPECT_EQ(rows(f16, 'A'),
              (R{0, 0, 0x10, 0x38, 0x6c, 0xc6, 0xc6, 0xfe, 0xc6, 0xc6, 0xc6, 0xc6, 0, 0, 0, 0}));
    EXPECT_EQ(rows(f16, ' '), R(16, 0));
    EXPECT_EQ(rows(f8, ' '), R(8, 0));
    // e acute is glyph 130 in the file: only the table puts it at code 0xE9.
    EXPECT_EQ(rows(f16, 0xE9),
              (R{0, 0, 0x0c, 0x18, 0, 0x7c, 0xc6, 0xfe, 0xc0, 0xc0, 0xc6, 0x7c, 0, 0, 0, 0}));
    // C1 controls have no glyph: they show the replacement glyph, which is not blank.
    EXPECT_EQ(rows(f16, 0x80), rows(f16, 0x9F));
    EXPECT_NE(rows(f16, 0x80), R(16, 0));
}

std::string file_bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::vector<int>> points(const pc::fonts::StrokeGlyph& glyph) {
    std::vector<std::vector<int>> out;
    for (const auto& stroke : glyph.strokes) {
        out.emplace_back();
        for (const pc::fonts::StrokePoint& p : stroke)
            out.back().insert(out.back().end(), {p.x, p.y});
    }
    return out;
}

// The program's fonts come from tables the build writes (tools/font_tables):
// every pixel and every stroke as the parsers read the Debian files.
TEST(BuiltinFonts, AreTheDebianFilesAsTheParsersReadThem) {
    const struct {
        const char* path;
        const BitmapFont& font;
    } bitmaps[] = {{QUILL_FONT_VGA8, pc::fonts::font8x8()},
                   {QUILL_FONT_VGA16, pc::fonts::font8x16()}};
    for (const auto& b : bitmaps) {
        const std::string bytes = file_bytes(b.path);
        const BitmapFont parsed =
            pc::fonts::parse_psf(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(b.font.width, parsed.width) << b.path;
        EXPECT_EQ(b.font.height, parsed.height) << b.path;
        EXPECT_TRUE(b.font.bits == parsed.bits) << b.path;
    }
    const struct {
        const char* path;
        const pc::fonts::StrokeFont* font;
    } strokes[] = {{QUILL_FONT_TRIPLEX, pc::fonts::triplex_font()},
                   {QUILL_FONT_SMALL, pc::fonts::small_font()}};
    for (const auto& s : strokes) {
        const std::string text = file_bytes(s.path);
        const pc::fonts::StrokeFont parsed = pc::fonts::parse_jhf(text.data(), text.size());
        ASSERT_NE(s.font, nullptr);
        EXPECT_EQ(s.font->first, parsed.first) << s.path;
        ASSERT_EQ(s.font->glyphs.size(), parsed.glyphs.size()) << s.path;
        for (std::size_t g = 0; g < parsed.glyphs.size(); ++g) {
            SCOPED_TRACE(std::string(s.path) + " glyph " + std::to_string(g));
            EXPECT_EQ(s.font->glyphs[g].left, parsed.glyphs[g].left);
            EXPECT_EQ(s.font->glyphs[g].right, parsed.glyphs[g].right);
            EXPECT_EQ(points(s.font->glyphs[g]), points(parsed.glyphs[g]));
        }
    }
}

TEST(BuiltinFonts, StrokedFontsHoldPrintableAscii) {
    for (const pc::fonts::StrokeFont* font : {pc::fonts::triplex_font(), pc::fonts::small_font()}) {
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->glyphs.size(), 96u);
        EXPECT_EQ(font->glyph(31), nullptr);
        EXPECT_EQ(font->glyph(128), nullptr);
        ASSERT_NE(font->glyph(' '), nullptr);
        EXPECT_TRUE(font->glyph(' ')->strokes.empty());
        EXPECT_EQ(font->glyph(' ')->right - font->glyph(' ')->left, 16);
        // 'H': two uprights and a bar, standing on y = 9, capitals from y = -12.
        const pc::fonts::StrokeGlyph* h = font->glyph('H');
        ASSERT_NE(h, nullptr);
        int top = 99, bottom = -99;
        for (const auto& stroke : h->strokes)
            for (const auto& p : stroke)
                top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        EXPECT_EQ(top, -12);
        EXPECT_EQ(bottom, 9);
    }
}

TEST(Psf, LayoutsAndTables) {
    // PSF1 without a table: code = glyph.
    const Bytes plain = psf1(0);
    BitmapFont f = pc::fonts::parse_psf(plain.data(), plain.size());
    EXPECT_EQ(rows(f, 0x41)[0], 0x41);

    // PSF1 with a table mapping glyph g to code point 255 - g; glyph 7 also
    // U+FFFD, glyph 9 a sequence only; glyph 0 (255) gets nothing.
    Bytes b = psf1(2);
    for (int g = 0; g < 256; ++g) {
        if (g != 0 && g != 9) put16(b, 255 - g);
        if (g == 7) put16(b, 0xFFFD);
        if (g == 9) {
            for (std::uint32_t u : {0xFFFEu, std::uint32_t{'x'}, 0x301u})
                put16(b, u);
        }
        put16(b, 0xFFFF);
    }
    f = pc::fonts::parse_psf(b.data(), b.size());
    EXPECT_EQ(rows(f, 'A')[0], 255 - 'A');
    EXPECT_EQ(rows(f, 255)[0], 7);     // unmapped: the replacement glyph
    EXPECT_EQ(rows(f, 255 - 9)[0], 7); // a sequence names no single code

    // PSF2, 12 wide (two bytes a row), UTF-8 table: glyph 1 is U+00E9 and
    // U+2022, glyph 2 is '?' and, after 0xFE, a sequence of 'e' and U+0301.
    b = psf2(3, 12, 2, true);
    for (std::uint8_t v :
         {0x41, 0xFF, 0xC3, 0xA9, 0xE2, 0x80, 0xA2, 0xFF, 0x3F, 0xFE, 0x65, 0xCC, 0x81, 0xFF})
        b.push_back(v);
    f = pc::fonts::parse_psf(b.data(), b.size());
    ASSERT_EQ(f.width, 12);
    ASSERT_EQ(f.height, 2);
    EXPECT_TRUE(f.pixel(0xE9, 7, 1)); // glyph 1 = 0x01 0x01: bits 7 and 15
    EXPECT_FALSE(f.pixel(0xE9, 6, 1));
    EXPECT_FALSE(f.pixel(0xE9, 11, 1)); // bit 15 lies in the row's padding
    EXPECT_TRUE(f.pixel('e', 6, 0));    // not in the table: '?' (glyph 2 = 0x02)
    for (int x = 0; x < 12; ++x)
        EXPECT_FALSE(f.pixel('A', x, 0)); // glyph 0 is blank
}

TEST(Psf, RejectsMalformedData) {
    auto with = [](Bytes b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        return b;
    };
    auto chop = [](Bytes b, std::size_t count) {
        b.resize(b.size() - count);
        return b;
    };
    const Bytes good2 = psf2(4, 8, 8, false);
    Bytes tabled = psf2(1, 8, 1, true);
    const struct {
        const char* name;
        Bytes data;
        const char* fault;
    } cases[] = {
        {"empty", {}, "bad magic"},
        {"one byte", {0x36}, "bad magic"},
        {"bad magic", Bytes(64, 0), "bad magic"},
        {"PSF1 header truncated", {0x36, 0x04, 0}, "PSF1 header is truncated"},
        {"PSF1 unknown mode", {0x36, 0x04, 8, 8}, "mode 8"},
        {"PSF1 zero height", {0x36, 0x04, 0, 0}, "height is zero"},
        {"PSF1 glyphs truncated", chop(psf1(0), 1), "glyph data is truncated"},
        {"PSF1 table truncated",
         [] {
             Bytes b = psf1(2);
             put16(b, 0xFFFF);
             return b;
         }(),
         "Unicode table is truncated"},
        {"PSF2 header truncated", chop(good2, good2.size() - 31), "PSF2 header is truncated"},
        {"PSF2 version", with(good2, 4, 1), "version 1"},
        {"PSF2 header size", with(good2, 8, 1u << 30), "header size"},
        {"PSF2 header too small", with(good2, 8, 16), "header size"},
        {"PSF2 flags", with(good2, 12, 2), "flags"},
        {"PSF2 zero glyphs", with(good2, 16, 0), "no glyphs"},
        {"PSF2 huge count", with(good2, 16, 0xFFFFFFFFu), "glyph data is truncated"},
        {"PSF2 zero width", with(good2, 28, 0), "width 0"},
        {"PSF2 absurd width", with(good2, 28, 100000), "width 100000"},
        {"PSF2 zero height", with(good2, 24, 0), "height is zero"},
        {"PSF2 absurd height", with(with(good2, 24, 1u << 31), 20, 0), "too large"},
        {"PSF2 glyph size", with(good2, 20, 9), "glyph size 9"},
        {"PSF2 glyphs truncated", chop(good2, 1), "glyph data is truncated"},
        {"PSF2 table missing", tabled, "Unicode table is truncated"},
        {"PSF2 stray continuation",
         [&] {
             Bytes b = tabled;
             b.push_back(0x80);
             return b;
         }(),
         "bad UTF-8"},
        {"PSF2 cut UTF-8",
         [&] {
             Bytes b = tabled;
             b.push_back(0xE2);
             b.push_back(0x80);
             return b;
         }(),
         "bad UTF-8"},
        {"PSF2 overlong UTF-8",
         [&] {
             Bytes b = tabled;
             b.insert(b.end(), {0xC1, 0x81, 0xFF});
             return b;
         }(),
         "overlong"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A heap copy of exactly the bytes, so a sanitizer sees any overread.
        const auto copy = std::make_unique<std::uint8_t[]>(c.data.size());
        std::copy(c.data.begin(), c.data.end(), copy.get());
        expect_rejected([&] { pc::fonts::parse_psf(copy.get(), c.data.size()); }, c.fault);
    }
}

pc::fonts::StrokeFont jhf(const std::string& text) {
    return pc::fonts::parse_jhf(text.data(), text.size());
}

TEST(Jhf, RecordsAcrossLinesStrokesAndLineEnds) {
    // Code 32: extents -8..8, a box then, after a pen-up, a dot. Code 33: a bar.
    const std::string one_line = "    1  8JZLFXFX[ RRR RRR\n    2  3MWMRWR\n";
    const pc::fonts::StrokeFont font = jhf(one_line);
    ASSERT_EQ(font.glyphs.size(), 2u);
    const pc::fonts::StrokeGlyph* g = font.glyph(' ');
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->left, -8);
    EXPECT_EQ(g->right, 8);
    ASSERT_EQ(g->strokes.size(), 3u);
    EXPECT_EQ(g->strokes[0].size(), 3u);
    EXPECT_EQ(g->strokes[0][2].x, 6);
    EXPECT_EQ(g->strokes[0][2].y, 9);
    EXPECT_EQ(g->strokes[2].size(), 1u);
    ASSERT_NE(font.glyph('!'), nullptr);
    EXPECT_EQ(font.glyph('"'), nullptr);

    // The same glyphs wrapped between pairs, with CRLF, blank lines and trailing spaces.
    const pc::fonts::StrokeFont wrapped =
        jhf("\r\n    1  8JZLFXF\r\nX[\r\n RRR RRR  \r\n\n    2  3MWMRWR");
    ASSERT_EQ(wrapped.glyphs.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto &a = font.glyphs[i], &b = wrapped.glyphs[i];
        ASSERT_EQ(a.strokes.size(), b.strokes.size());
        for (std::size_t s = 0; s < a.strokes.size(); ++s)
            for (std::size_t p = 0; p < a.strokes[s].size(); ++p) {
                EXPECT_EQ(a.strokes[s][p].x, b.strokes[s][p].x);
                EXPECT_EQ(a.strokes[s][p].y, b.strokes[s][p].y);
            }
    }
}

TEST(Jhf, RejectsMalformedText) {
    std::string too_many;
    for (int i = 0; i < 225; ++i)
        too_many += "    1  1JZ\n";
    const struct {
        const char* name;
        std::string text;
        const char* fault;
    } cases[] = {
        {"empty", "", "no glyphs"},
        {"blank lines", "   \n\n  \r\n", "no glyphs"},
        {"header cut short", "    1  ", "coordinate count is cut short"},
        {"number cut by line end", "  1\nJZ", "glyph number is cut short"},
        {"bad count", "    1  xJZ", "bad character in coordinate count"},
        {"blank count", "    1   JZ", "coordinate count is blank"},
        {"digits then space", "    1 1 JZ", "bad character in coordinate count"},
        {"zero count", "    1  0JZ", "no extents"},
        {"count too big", "    1  6JZLFXF", "truncated"},
        {"count too big mid-file", "    1  3JZLF\n    2  1JZ", "bad coordinate"},
        {"count too small", "    1  2JZLFXF", "more than its 2 pairs"},
        {"odd coordinates", "    1  3JZLFX", "odd number"},
        {"odd before a line break", "    1  3JZLFX\nF", "odd number"},
        {"bad pen-up", "    1  3JZ XLF", "bad coordinate"},
        {"control character", "    1  2JZL\x01", "bad coordinate"},
        {"high byte", "    1  2JZL\xC3", "bad coordinate"},
        {"bad extents", "    1  1J\x7F", "bad extents"},
        {"extents reversed", "    1  1ZJ", "ends left of its start"},
        {"stray carriage return", "    1  1JZ\rX", "carriage return"},
        {"too many glyphs", too_many, "more than 224 glyphs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto copy = std::make_unique<char[]>(c.text.size());
        std::copy(c.text.begin(), c.text.end(), copy.get());
        expect_rejected([&] { pc::fonts::parse_jhf(copy.get(), c.text.size()); }, c.fault);
    }
}

} // namespace
