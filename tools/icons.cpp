// icons [--maskable] OUTDIR SIZE...: writes the program's icon as
// OUTDIR/quillmarsh-SIZE.png (8-bit RGBA, SIZE x SIZE) for each SIZE.
// The icon is a square of the board picture as the game draws it, headless:
// the lower left of the track, three rows of coloured cells with card dots
// and the bridge between them, reduced by area averaging so that every size
// shows the same picture.
// --maskable writes OUTDIR/quillmarsh-maskable-SIZE.png instead: the same
// picture inside the central 80 % (the safe zone of a maskable web app icon)
// on a full-bleed background of the board's own black.
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/graphics/screen.h"
#include "replay/pictures.h"

namespace {

constexpr int kMaxSize = 4096;

// The part of the board the icon shows: cells are 50 pixels square, so this
// is five columns of the track's lower-left rows.
struct Crop {
    int x, y, side;
};
constexpr Crop kCrop{50, 200, 250};

// RGB pixels, row by row, for one square image.
struct Image {
    int side = 0;
    std::vector<double> rgb; // side * side * 3
};

// The crop as RGB from the palette.
Image crop_of(const pc::Screen& screen) {
    Image img{kCrop.side, std::vector<double>(kCrop.side * kCrop.side * 3)};
    for (int y = 0; y < kCrop.side; ++y) {
        for (int x = 0; x < kCrop.side; ++x) {
            const std::uint32_t rgb = pc::kPalette[screen.at(kCrop.x + x, kCrop.y + y)];
            double* out = &img.rgb[(y * kCrop.side + x) * 3];
            out[0] = (rgb >> 16) & 0xff;
            out[1] = (rgb >> 8) & 0xff;
            out[2] = rgb & 0xff;
        }
    }
    return img;
}

// How much of source pixel s (of n) lies under destination pixel d (of m),
// both spans measured in source pixels.
double overlap(int s, int d, int n, int m) {
    const double scale = static_cast<double>(n) / m;
    const double lo = std::max<double>(s, d * scale);
    const double hi = std::min<double>(s + 1, (d + 1) * scale);
    return hi > lo ? hi - lo : 0;
}

// Each destination pixel is the average of the source area it covers.
Image reduce(const Image& src, int side) {
    const int n = src.side;
    const double scale = static_cast<double>(n) / side;
    Image rows{side, std::vector<double>(side * n * 3)}; // side wide, n high
    for (int y = 0; y < n; ++y)
        for (int dx = 0; dx < side; ++dx)
            for (int sx = static_cast<int>(dx * scale); sx < n && sx < (dx + 1) * scale; ++sx)
                for (int k = 0; k < 3; ++k)
                    rows.rgb[(y * side + dx) * 3 + k] +=
                        src.rgb[(y * n + sx) * 3 + k] * overlap(sx, dx, n, side) / scale;
    Image out{side, std::vector<double>(side * side * 3)};
    for (int dy = 0; dy < side; ++dy)
        for (int sy = static_cast<int>(dy * scale); sy < n && sy < (dy + 1) * scale; ++sy)
            for (int x = 0; x < side; ++x)
                for (int k = 0; k < 3; ++k)
                    out.rgb[(dy * side + x) * 3 + k] +=
                        rows.rgb[(sy * side + x) * 3 + k] * overlap(sy, dy, n, side) / scale;
    return out;
}

// The picture centred on an opaque black square of size side.
std::vector<std::uint8_t> rgba(const Image& picture, int side) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(side) * side * 4, 0);
    const int margin = (side - picture.side) / 2;
    for (int i = 3; i < static_cast<int>(out.size()); i += 4)
        out[i] = 255;
    for (int y = 0; y < picture.side; ++y) {
        for (int x = 0; x < picture.side; ++x) {
            std::uint8_t* px = &out[((y + margin) * side + x + margin) * 4];
            for (int k = 0; k < 3; ++k) {
                const double v = picture.rgb[(y * picture.side + x) * 3 + k];
                px[k] = static_cast<std::uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
            }
        }
    }
    return out;
}

bool write_png(const std::string& path, const std::vector<std::uint8_t>& pixels, int side) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(side);
    image.height = static_cast<png_uint_32>(side);
    image.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "icons: cannot write %s: %s\n", path.c_str(), image.message);
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

bool write_icon(const Image& picture, const std::string& dir, int side, bool maskable) {
    const int inner = maskable ? side * 4 / 5 : side;
    const std::string name = maskable ? "quillmarsh-maskable-" : "quillmarsh-";
    return write_png(dir + "/" + name + std::to_string(side) + ".png",
                     rgba(reduce(picture, inner), side), side);
}

int size_of(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 1 || v > kMaxSize) return 0;
    return static_cast<int>(v);
}

int usage() {
    std::fprintf(stderr, "usage: icons [--maskable] OUTDIR SIZE...  (SIZE 1-%d)\n", kMaxSize);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int arg = 1;
    const bool maskable = arg < argc && std::string(argv[arg]) == "--maskable";
    if (maskable) ++arg;
    if (argc - arg < 2) return usage();
    const std::string dir = argv[arg++];
    std::vector<int> sizes;
    for (; arg < argc; ++arg) {
        const int side = size_of(argv[arg]);
        if (side == 0) return usage();
        sizes.push_back(side);
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const Image picture = crop_of(replay::draw(replay::Picture::board));
    for (const int side : sizes)
        if (!write_icon(picture, dir, side, maskable)) return 1;
    return 0;
}
