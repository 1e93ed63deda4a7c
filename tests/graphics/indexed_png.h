// Reads an 8-bit indexed PNG back: its palette and its colour indices, as
// the snapshots write them.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pics {

struct IndexedPng {
    std::string error; // empty when the file was read as an 8-bit indexed PNG
    int width = 0, height = 0;
    std::vector<std::uint32_t> palette; // 0xRRGGBB
    std::vector<std::uint8_t> pixels;   // row by row
};

namespace detail {

// libpng reports errors by longjmp, so nothing here may own a destructor.
inline bool read_rows(png_structp png, png_infop info, std::FILE* file, IndexedPng& out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_read_info(png, info);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE ||
        png_get_bit_depth(png, info) != 8) {
        out.error = "not an 8-bit indexed PNG";
        return true;
    }
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    for (int i = 0; i < count; ++i)
        out.palette.push_back(static_cast<std::uint32_t>(colours[i].red) << 16 |
                              static_cast<std::uint32_t>(colours[i].green) << 8 | colours[i].blue);
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        png_read_row(png, out.pixels.data() + static_cast<std::size_t>(y) * out.width, nullptr);
    png_read_end(png, nullptr);
    return true;
}

} // namespace detail

inline IndexedPng read_indexed_png(const std::string& path) {
    IndexedPng out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        out.error = "cannot open " + path;
        return out;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || !detail::read_rows(png, info, file, out)) out.error = "cannot read " + path;
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return out;
}

} // namespace pics
