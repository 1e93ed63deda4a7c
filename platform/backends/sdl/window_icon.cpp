// Decodes the compiled-in icon PNG with libpng and hands it to SDL.
#include "platform/backends/sdl/window_icon.h"

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc::sdl::data {
extern const std::uint8_t window_icon_png[];
extern const std::size_t window_icon_png_size;
} // namespace pc::sdl::data

namespace pc::sdl {

void set_window_icon(SDL_Window* window) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, data::window_icon_png,
                                         data::window_icon_png_size) == 0)
        return;
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return;
    }
    // Bytes R, G, B, A in memory, whatever the machine's byte order.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height), 32,
        static_cast<int>(PNG_IMAGE_ROW_STRIDE(image)), SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr) return;
    SDL_SetWindowIcon(window, icon); // SDL keeps its own copy
    SDL_FreeSurface(icon);
}

} // namespace pc::sdl
