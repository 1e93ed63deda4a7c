// Opens the SDL window, presents finished screens through a streaming
// texture, scaled evenly (scale.h), and switches between full-screen and a
// window that fits the desktop.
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
#include "platform/backends/sdl/scale.h"
#include "platform/backends/sdl/window_icon.h"
#include "platform/graphics/screen.h"

namespace pc::sdl {
namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr; // the 640 x 480 picture
SDL_Texture* stepped = nullptr; // the picture at a whole multiple, for a sharp scale
int stepped_scale = 0;
bool stepped_stale = true; // the picture changed since it was enlarged
Uint32 texture_format = SDL_PIXELFORMAT_ARGB8888;
bool fullscreen = true;

// How long a window manager may take to frame a window leaving full screen.
constexpr int kFrameWaitMs = 300;

// SDL's offscreen and dummy drivers show nothing: only a driver the user
// named on purpose may run without a screen.
bool invisible_driver_unasked() {
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && *chosen != '\0') return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr &&
           (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// SDL's software renderer, drawing into the window through shared memory:
// the picture changes a few times a second at most, and OpenGL would cost
// some 85 MiB more (all of Mesa, under a software GL several times that in
// CPU for each redraw; see bench/desktop_renderer.sh). The environment's
// SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION still choose otherwise.
void prefer_software_rendering() {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

// The picture's pixels are 0xAARRGGBB words. A window whose own pixels are
// 0x00RRGGBB words gets textures in its format, so that the software
// renderer copies and scales them without converting through a picture-sized
// buffer of its own.
Uint32 texture_format_for(SDL_Window* shown) {
    return SDL_GetWindowPixelFormat(shown) == SDL_PIXELFORMAT_RGB888 ? SDL_PIXELFORMAT_RGB888
                                                                     : SDL_PIXELFORMAT_ARGB8888;
}

bool create(std::string& why) {
    prefer_software_rendering();
    window = SDL_CreateWindow("Quillmarsh Race", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              kScreenWidth, kScreenHeight, SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (window != nullptr) {
        set_window_icon(window);
        SDL_SetWindowMinimumSize(window, kScreenWidth, kScreenHeight); // scale 1 at least
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
        if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
    }
    if (renderer != nullptr) {
        texture_format = texture_format_for(window);
        texture = SDL_CreateTexture(renderer, texture_format, SDL_TEXTUREACCESS_STREAMING,
                                    kScreenWidth, kScreenHeight);
    }
    if (texture == nullptr) {
        why = SDL_GetError();
        return false;
    }
    fullscreen = true;
    SDL_ShowCursor(SDL_DISABLE); // the game has no use for the mouse
    return true;
}

void drop_stepped() {
    if (stepped != nullptr) SDL_DestroyTexture(stepped);
    stepped = nullptr;
    stepped_scale = 0;
}

void destroy() {
    drop_stepped();
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
}

// The picture enlarged by a whole number with nearest neighbours, into a
// texture that is then scaled smoothly; nullptr when the renderer cannot.
SDL_Texture* stepped_picture(int scale) {
    if (stepped_scale != scale) {
        drop_stepped();
        stepped = SDL_CreateTexture(renderer, texture_format, SDL_TEXTUREACCESS_TARGET,
                                    kScreenWidth * scale, kScreenHeight * scale);
        if (stepped == nullptr) return nullptr;
        SDL_SetTextureScaleMode(stepped, SDL_ScaleModeLinear);
        stepped_scale = scale;
        stepped_stale = true;
    }
    if (stepped_stale) { // an exposure alone shows the same enlargement again
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
        if (SDL_SetRenderTarget(renderer, stepped) != 0) return nullptr;
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_SetRenderTarget(renderer, nullptr);
        stepped_stale = false;
    }
    return stepped;
}

// The texture to copy into the picture's place, and its scale mode.
SDL_Texture* source_for(const Layout& layout) {
    if (layout.smooth && layout.step > 1) {
        if (SDL_Texture* big = stepped_picture(layout.step)) return big;
    } else {
        drop_stepped(); // its memory is not needed at this size
    }
    SDL_SetTextureScaleMode(texture, layout.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    return texture;
}

struct Frame {
    int top = 0, left = 0, bottom = 0, right = 0;
};

// The frame the window manager puts around the window, once it has. Where
// the video driver cannot tell a frame (Wayland), there is none to wait for.
Frame frame_of_window() {
    Frame f;
    for (int waited = 0; waited < kFrameWaitMs; waited += 10) {
        SDL_PumpEvents(); // brings in the frame's size; events stay queued
        if (SDL_GetWindowBordersSize(window, &f.top, &f.left, &f.bottom, &f.right) != 0)
            return Frame{};
        if (f.top > 0) break;
        SDL_Delay(10);
    }
    return f;
}

// A window of the largest whole multiple that fits the usable area with its
// frame, centred there.
void fit_window() {
    SDL_Rect usable{};
    const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return;
    const Frame f = frame_of_window();
    const int frame_w = f.left + f.right, frame_h = f.top + f.bottom;
    const int scale = window_scale(usable.w, usable.h, frame_w, frame_h);
    const int w = kScreenWidth * scale, h = kScreenHeight * scale;
    SDL_SetWindowSize(window, w, h);
    SDL_SetWindowPosition(window, usable.x + std::max(0, (usable.w - w - frame_w) / 2) + f.left,
                          usable.y + std::max(0, (usable.h - h - frame_h) / 2) + f.top);
}

} // namespace

bool window_open() {
    return window != nullptr;
}

void textures_lost() {
    stepped_stale = true;
    redraw();
}

void redraw() {
    if (renderer == nullptr) return;
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    const Layout layout = fit(width, height);
    SDL_Texture* source = source_for(layout);
    const SDL_Rect place{layout.picture.x, layout.picture.y, layout.picture.w, layout.picture.h};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, source, nullptr, &place);
    SDL_RenderPresent(renderer);
}

void toggle_fullscreen() {
    if (window == nullptr) return;
    if (fullscreen) {
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowResizable(window, SDL_TRUE);
        fit_window();
    } else {
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    fullscreen = !fullscreen;
    SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE); // a window may want moving
    redraw();
}

} // namespace pc::sdl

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
    sdl::redraw(); // black until the game's first picture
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
    sdl::stepped_stale = true;
    sdl::redraw();
}

} // namespace pc::backend
