// Opens the SDL window, presents finished screens through a streaming
// texture and switches between full-screen and windowed.
#include "platform/backends/sdl/display.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/backends/sdl/audio.h"
#include "platform/graphics/screen.h"

namespace pc::sdl {
namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
bool fullscreen = true;

// SDL's offscreen and dummy drivers show nothing: only a driver the user
// named on purpose may run without a screen.
bool invisible_driver_unasked() {
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && *chosen != '\0') return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr &&
           (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool create(std::string& why) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");  // crisp pixels at any scale
    window = SDL_CreateWindow("Quillmarsh Race", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              kScreenWidth, kScreenHeight, SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (window != nullptr) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
        if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
    }
    if (renderer != nullptr) {
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                    SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
    }
    if (texture == nullptr) {
        why = SDL_GetError();
        return false;
    }
    // Letterboxed 4:3 at any scale that fills the screen, not only whole ones.
    SDL_RenderSetLogicalSize(renderer, kScreenWidth, kScreenHeight);
    SDL_RenderSetIntegerScale(renderer, SDL_FALSE);
    fullscreen = true;
    SDL_ShowCursor(SDL_DISABLE);  // the game has no use for the mouse
    return true;
}

void destroy() {
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
}

// The largest whole multiple of 640 x 480 inside the desktop's usable area.
int window_scale() {
    SDL_Rect usable{};
    const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return 1;
    return std::max(1, std::min(usable.w / kScreenWidth, usable.h / kScreenHeight));
}

}  // namespace

bool window_open() { return window != nullptr; }

void redraw() {
    if (renderer == nullptr) return;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

void toggle_fullscreen() {
    if (window == nullptr) return;
    if (fullscreen) {
        SDL_SetWindowFullscreen(window, 0);
        const int scale = window_scale();
        SDL_SetWindowResizable(window, SDL_TRUE);
        SDL_SetWindowSize(window, kScreenWidth * scale, kScreenHeight * scale);
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    } else {
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    fullscreen = !fullscreen;
    SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);  // a window may want moving
    redraw();
}

}  // namespace pc::sdl

namespace pc::backend {

bool open_display(std::string& why) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = SDL_GetError();
        return false;
    }
    if (sdl::invisible_driver_unasked()) {
        why = std::string("no display (SDL offers only its ") + SDL_GetCurrentVideoDriver() +
              " video driver)";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    if (!sdl::create(why)) {
        sdl::destroy();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    sdl::open_audio();
    sdl::redraw();  // black until the game's first picture
    return true;
}

void close_display() {
    sdl::close_audio();
    sdl::destroy();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void present(const Screen& screen) {
    if (sdl::texture == nullptr) return;
    static std::array<std::uint32_t, kScreenWidth * kScreenHeight> argb;
    to_argb(screen, argb.data());
    SDL_UpdateTexture(sdl::texture, nullptr, argb.data(), kScreenWidth * sizeof(std::uint32_t));
    sdl::redraw();
}

}  // namespace pc::backend
