// PSF bitmap fonts, versions 1 and 2, as the Linux console ships them.
// Every read is checked against the input's size: the data may be anything.
#include <array>
#include <string>

#include "platform/fonts/fonts.h"

namespace pc::fonts {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr std::uint32_t kMaxSide = 64; // larger than any console font
constexpr std::uint32_t kReplacement = 0xFFFD;

[[noreturn]] void fail(const std::string& why) {
    throw FontError("PSF font: " + why);
}

// A bounds-checked view of the input.
struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    // count is 64-bit so that a huge request cannot wrap on a 32-bit target.
    bool has(std::size_t at, std::uint64_t count) const { return at <= size && count <= size - at; }
    std::uint32_t le16(std::size_t at) const { return data[at] | data[at + 1] << 8; }
    std::uint32_t le32(std::size_t at) const {
        return le16(at) | static_cast<std::uint32_t>(le16(at + 2)) << 16;
    }
};

// Where the glyphs lie and how they are laid out.
struct Layout {
    std::uint32_t glyphs = 0, width = 0, height = 0;
    std::size_t row_bytes = 0, glyph_bytes = 0;
    std::size_t bitmaps = 0; // offset of glyph 0
    bool has_table = false;
    int version = 0;
    std::size_t table() const { return bitmaps + glyphs * glyph_bytes; }
};

// The glyph of each Latin-1 code point, first mapping wins.
struct CodeMap {
    std::array<std::uint32_t, 256> latin1;
    std::uint32_t replacement = kNone;
    CodeMap() { latin1.fill(kNone); }
    void note(std::uint32_t code_point, std::uint32_t glyph) {
        if (code_point < 256 && latin1[code_point] == kNone) latin1[code_point] = glyph;
        if (code_point == kReplacement && replacement == kNone) replacement = glyph;
    }
};

// Checked before any size is worked out from it.
void check_height(std::uint32_t height) {
    if (height == 0) fail("glyph height is zero");
    if (height > kMaxSide) fail("glyph height " + std::to_string(height) + " is too large");
}

Layout psf1_layout(const Bytes& in) {
    if (!in.has(0, 4)) fail("PSF1 header is truncated");
    const std::uint32_t mode = in.data[2];
    if (mode & ~7u) fail("PSF1 mode " + std::to_string(mode) + " has unknown bits");
    Layout l;
    l.version = 1;
    l.glyphs = (mode & 1) ? 512 : 256;
    l.width = 8;
    l.height = in.data[3];
    check_height(l.height);
    l.row_bytes = 1;
    l.glyph_bytes = l.height;
    l.bitmaps = 4;
    l.has_table = (mode & 6) != 0;
    return l;
}

Layout psf2_layout(const Bytes& in) {
    if (!in.has(0, 32)) fail("PSF2 header is truncated");
    if (in.le32(4) != 0) fail("unknown PSF2 version " + std::to_string(in.le32(4)));
    const std::uint32_t header = in.le32(8), flags = in.le32(12);
    if (header < 32 || header > in.size)
        fail("PSF2 header size " + std::to_string(header) + " is out of range");
    if (flags & ~1u) fail("PSF2 flags " + std::to_string(flags) + " have unknown bits");
    Layout l;
    l.version = 2;
    l.glyphs = in.le32(16);
    l.height = in.le32(24);
    l.width = in.le32(28);
    if (l.width == 0 || l.width > kMaxSide)
        fail("glyph width " + std::to_string(l.width) + " is out of range");
    l.row_bytes = (l.width + 7) / 8;
    l.glyph_bytes = in.le32(20);
    check_height(l.height);
    if (l.glyph_bytes != l.height * l.row_bytes)
        fail("glyph size " + std::to_string(l.glyph_bytes) + " does not fit " +
             std::to_string(l.height) + " rows of " + std::to_string(l.row_bytes) + " bytes");
    l.bitmaps = header;
    l.has_table = flags & 1;
    return l;
}

void check_layout(const Bytes& in, const Layout& l) {
    if (l.glyphs == 0) fail("has no glyphs");
    // glyphs < 2^32 and glyph_bytes <= 512, so the product cannot overflow.
    const std::uint64_t need = std::uint64_t{l.glyphs} * l.glyph_bytes;
    if (!in.has(l.bitmaps, need))
        fail("glyph data is truncated: " + std::to_string(l.glyphs) + " glyphs need " +
             std::to_string(need) + " bytes, " + std::to_string(in.size - l.bitmaps) + " remain");
}

// PSF1 table: per glyph, 16-bit code points, then sequences each opened by
// 0xFFFE, ended by 0xFFFF. Only single code points name a glyph.
void read_psf1_table(const Bytes& in, const Layout& l, CodeMap& map) {
    std::size_t at = l.table();
    for (std::uint32_t g = 0; g < l.glyphs; ++g) {
        bool sequence = false;
        for (;;) {
            if (!in.has(at, 2)) fail("Unicode table is truncated at glyph " + std::to_string(g));
            const std::uint32_t u = in.le16(at);
            at += 2;
            if (u == 0xFFFF) break;
            if (u == 0xFFFE)
                sequence = true;
            else if (!sequence)
                map.note(u, g);
        }
    }
}

// One UTF-8 code point at `at`, which moves past it.
std::uint32_t read_utf8(const Bytes& in, std::size_t& at) {
    const std::uint32_t lead = in.data[at];
    const int extra = lead < 0x80   ? 0
                      : lead < 0xC0 ? -1
                      : lead < 0xE0 ? 1
                      : lead < 0xF0 ? 2
                      : lead < 0xF8 ? 3
                                    : -1;
    if (extra < 0 || !in.has(at, 1 + extra)) fail("Unicode table has bad UTF-8");
    static constexpr std::uint32_t kLeadMask[] = {0x7F, 0x1F, 0x0F, 0x07};
    static constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    std::uint32_t cp = lead & kLeadMask[extra];
    for (int i = 1; i <= extra; ++i) {
        const std::uint32_t b = in.data[at + i];
        if ((b & 0xC0) != 0x80) fail("Unicode table has bad UTF-8");
        cp = cp << 6 | (b & 0x3F);
    }
    if (cp < kSmallest[extra]) fail("Unicode table has overlong UTF-8");
    at += 1 + extra;
    return cp;
}

// PSF2 table: per glyph, UTF-8 code points, then sequences each opened by
// 0xFE, ended by 0xFF (bytes that never occur in UTF-8).
void read_psf2_table(const Bytes& in, const Layout& l, CodeMap& map) {
    std::size_t at = l.table();
    for (std::uint32_t g = 0; g < l.glyphs; ++g) {
        bool sequence = false;
        for (;;) {
            if (!in.has(at, 1)) fail("Unicode table is truncated at glyph " + std::to_string(g));
            const std::uint8_t b = in.data[at];
            if (b == 0xFF) {
                ++at;
                break;
            }
            if (b == 0xFE) {
                ++at;
                sequence = true;
                continue;
            }
            const std::uint32_t cp = read_utf8(in, at);
            if (!sequence) map.note(cp, g);
        }
    }
}

// Without a table a byte code is its glyph's index.
CodeMap direct_map(const Layout& l) {
    CodeMap map;
    for (std::uint32_t code = 0; code < 256 && code < l.glyphs; ++code)
        map.latin1[code] = code;
    return map;
}

// A code with no glyph of its own shows the replacement glyph, else '?', else nothing.
std::uint32_t glyph_for(const CodeMap& map, unsigned code) {
    if (map.latin1[code] != kNone) return map.latin1[code];
    if (map.replacement != kNone) return map.replacement;
    return map.latin1['?'];
}

BitmapFont unpack(const Bytes& in, const Layout& l, const CodeMap& map) {
    BitmapFont font;
    font.width = static_cast<int>(l.width);
    font.height = static_cast<int>(l.height);
    font.bits.assign(256u * l.width * l.height, 0);
    for (unsigned code = 0; code < 256; ++code) {
        const std::uint32_t g = glyph_for(map, code);
        if (g == kNone) continue;
        const std::uint8_t* rows = in.data + l.bitmaps + g * l.glyph_bytes;
        std::uint8_t* out = font.bits.data() + code * l.width * l.height;
        for (std::uint32_t y = 0; y < l.height; ++y)
            for (std::uint32_t x = 0; x < l.width; ++x)
                *out++ = (rows[y * l.row_bytes + x / 8] >> (7 - x % 8)) & 1;
    }
    return font;
}

} // namespace

BitmapFont parse_psf(const std::uint8_t* data, std::size_t size) {
    const Bytes in{data, size};
    Layout l;
    if (in.has(0, 2) && data[0] == 0x36 && data[1] == 0x04)
        l = psf1_layout(in);
    else if (in.has(0, 4) && in.le32(0) == 0x864AB572u)
        l = psf2_layout(in);
    else
        fail("bad magic");
    check_layout(in, l);
    CodeMap map = direct_map(l);
    if (l.has_table) {
        map = CodeMap{};
        if (l.version == 1)
            read_psf1_table(in, l, map);
        else
            read_psf2_table(in, l, map);
    }
    return unpack(in, l, map);
}

} // namespace pc::fonts
