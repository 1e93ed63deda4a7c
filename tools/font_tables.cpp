// font_tables OUTPUT VGA8.psf VGA16.psf TRIPLEX.jhf SMALL.jhf: parses the
// fonts from Debian's files with the program's own parsers and writes them
// as the tables of platform/fonts/builtin.h (a C++ source), so the program
// carries them ready to use and no parser. Built and run by
// cmake/Fonts.cmake; malformed data stops the build with the parser's
// message.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fonts/builtin.h"

namespace {

using pc::fonts::tables::kGlyphEnd;
using pc::fonts::tables::kPenUp;

constexpr std::size_t kMaxFileBytes = 1 << 20;

struct Failure {
    std::string why;
};

// A regular file, not a symlink, whole.
std::string read_file(const char* path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    const auto size = std::filesystem::file_size(path, error);
    if (status.type() != std::filesystem::file_type::regular || error || size > kMaxFileBytes)
        throw Failure{std::string(path) + ": not a regular file of at most 1 MiB"};
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) throw Failure{std::string(path) + ": cannot read it"};
    if (bytes.size() != size) throw Failure{std::string(path) + ": changed while read"};
    return bytes;
}

std::string byte_list(const std::vector<int>& values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        out += std::to_string(values[i]);
        out += (i + 1) % 24 == 0 ? ",\n" : ",";
    }
    return out;
}

std::string bitmap_table(const char* name, const pc::fonts::BitmapFont& font) {
    if (font.width < 1 || font.width > 8)
        throw Failure{std::string(name) + ": wider than 8 columns"};
    std::vector<int> rows;
    for (int row = 0; row < 256 * font.height; ++row) {
        int bits = 0;
        for (int x = 0; x < font.width; ++x)
            bits |= font.bits[static_cast<std::size_t>(row) * font.width + x] << (7 - x);
        rows.push_back(bits);
    }
    return "const std::uint8_t " + std::string(name) + "_rows[] = {\n" + byte_list(rows) + "};\n" +
           "extern const Bitmap " + name + "{" + std::to_string(font.width) + ", " +
           std::to_string(font.height) + ", " + name + "_rows};\n";
}

int number(int value) {
    if (value <= kGlyphEnd || value > 127) throw Failure{"a stroke out of the tables' range"};
    return value;
}

std::string stroke_table(const char* name, const pc::fonts::StrokeFont& font) {
    std::vector<int> points;
    for (const pc::fonts::StrokeGlyph& glyph : font.glyphs) {
        points.push_back(number(glyph.left));
        points.push_back(number(glyph.right));
        for (const auto& stroke : glyph.strokes) {
            pc::fonts::StrokePoint from{0, 0};
            for (const pc::fonts::StrokePoint& p : stroke) {
                points.push_back(number(p.x - from.x));
                points.push_back(number(p.y - from.y));
                from = p;
            }
            points.push_back(kPenUp);
        }
        points.push_back(kGlyphEnd);
    }
    return "const std::int8_t " + std::string(name) + "_points[] = {\n" + byte_list(points) +
           "};\n" + "extern const Stroke " + name + "{" + std::to_string(font.first) + ", " +
           std::to_string(font.glyphs.size()) + ", " + name + "_points};\n";
}

pc::fonts::BitmapFont psf(const char* path) {
    const std::string bytes = read_file(path);
    return pc::fonts::parse_psf(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

pc::fonts::StrokeFont jhf(const char* path) {
    const std::string text = read_file(path);
    return pc::fonts::parse_jhf(text.data(), text.size());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: font_tables OUTPUT VGA8.psf VGA16.psf TRIPLEX.jhf SMALL.jhf\n");
        return 2;
    }
    std::string source;
    try {
        source = "// Written by tools/font_tables from the Debian fonts at build time.\n"
                 "#include \"platform/fonts/builtin.h\"\n"
                 "namespace pc::fonts::tables {\n" +
                 bitmap_table("vga8", psf(argv[2])) + bitmap_table("vga16", psf(argv[3])) +
                 stroke_table("triplex", jhf(argv[4])) + stroke_table("small", jhf(argv[5])) +
                 "} // namespace pc::fonts::tables\n";
    } catch (const Failure& f) {
        std::fprintf(stderr, "font_tables: %s\n", f.why.c_str());
        return 1;
    } catch (const pc::fonts::FontError& e) {
        std::fprintf(stderr, "font_tables: %s\n", e.what());
        return 1;
    }
    const std::string temporary = std::string(argv[1]) + ".tmp";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << source;
    out.close();
    if (!out || std::rename(temporary.c_str(), argv[1]) != 0) {
        std::fprintf(stderr, "font_tables: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
