// Snapshots: the screen as an 8-bit indexed PNG whose palette is the
// screen's 16 colours, so each pixel keeps its colour number.
#include <png.h>

#include <cstdio>

#include "platform/backends/headless/headless.h"

namespace pc::headless {

namespace {

void set_palette(png_structp png, png_infop info) {
    png_color colours[16];
    for (int i = 0; i < 16; ++i) {
        colours[i].red = static_cast<png_byte>(kPalette[i] >> 16);
        colours[i].green = static_cast<png_byte>(kPalette[i] >> 8);
        colours[i].blue = static_cast<png_byte>(kPalette[i]);
    }
    png_set_PLTE(png, info, colours, 16);
}

// libpng reports errors by longjmp, so nothing here may own a destructor.
bool write_rows(png_structp png, png_infop info, std::FILE* file, const Screen& screen) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    set_palette(png, info);
    png_write_info(png, info);
    for (int y = 0; y < kScreenHeight; ++y) {
        png_write_row(png, screen.pixels.data() + y * kScreenWidth);
    }
    png_write_end(png, info);
    return true;
}

} // namespace

bool write_png(const Screen& screen, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = info && write_rows(png, info, file, screen);
    png_destroy_write_struct(&png, &info);
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

} // namespace pc::headless
