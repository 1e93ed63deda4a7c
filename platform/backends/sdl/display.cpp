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
#include "platform/backends/sdl/process.h"
#include "platform/backends/sdl/room.h"
#include "platform/backends/sdl/scale.h"
#include "platform/backends/sdl/window_icon.h"
#include "platform/backends/sdl/x11.h"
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
std::string title = "Quillmarsh Race";
// No window manager: full screen is a window the display's size, placed over
// it (there is no one to make a window full-screen, or to frame one).
bool unmanaged = false;

// How long a window manager may take to frame a window leaving full screen.
constexpr int kFrameWaitMs = 300;

// SDL's offscreen and dummy drivers show nothing and have no input.
bool invisible_driver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr &&
           (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// Only a driver the user named on purpose may run without a screen.
bool invisible_driver_unasked() {
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && *chosen != '\0') return false;
    return invisible_driver();
}

SDL_Rect display_bounds() {
    SDL_Rect bounds{0, 0, kScreenWidth, kScreenHeight};
    SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &bounds);
    return bounds;
}

// The window over the whole display, where no window manager does that.
void cover_display() {
    const SDL_Rect bounds = display_bounds();
    SDL_SetWindowSize(window, bounds.w, bounds.h);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
}

// Never larger than the display: another program may ask any size of the
// window (xdotool windowsize 20000 20000), and SDL's software renderer would
// keep a picture of all of it. A window manager holds to the largest size;
// without one, keep_window_bounded puts the window back.
void bound_window_size() {
    const SDL_Rect bounds = display_bounds();
    SDL_SetWindowMaximumSize(window, std::max(bounds.w, kScreenWidth),
                             std::max(bounds.h, kScreenHeight));
}

bool too_large() {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    const SDL_Rect bounds = display_bounds();
    return w > std::max(bounds.w, kScreenWidth) || h > std::max(bounds.h, kScreenHeight);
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
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              kScreenWidth, kScreenHeight, SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (window != nullptr) {
        watch_x11_window(window);
        name_x11_window(window, title);
        set_window_icon(window);
        SDL_SetWindowMinimumSize(window, kScreenWidth, kScreenHeight); // scale 1 at least
        bound_window_size();
        unmanaged = x11_without_window_manager(window);
        if (unmanaged) {
            SDL_SetWindowFullscreen(window, 0);
            cover_display();
        }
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
    stop_watching_x11_window();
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
    // A window manager holds the window, frame included, to the usable area.
    SDL_SetWindowMaximumSize(window, std::max(usable.w - frame_w, kScreenWidth),
                             std::max(usable.h - frame_h, kScreenHeight));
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

void set_window_title(const std::string& text) {
    title = text;
    if (window == nullptr || x11_window_gone()) return;
    SDL_SetWindowTitle(window, title.c_str());
    name_x11_window(window, title);
}

void textures_lost() {
    stepped_stale = true;
    redraw();
}

bool driver_without_events() {
    return window != nullptr && invisible_driver();
}

void keep_window_bounded() {
    if (window == nullptr || x11_window_gone() || !too_large()) return;
    const SDL_Rect bounds = display_bounds();
    if (fullscreen && !unmanaged) { // SDL keeps a full-screen window's size as it was
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        SDL_SetWindowSize(window, std::min(w, bounds.w), std::min(h, bounds.h));
    }
}

void redraw() {
    // Nothing is drawn at a size larger than the display: the window is made
    // smaller again, and drawn then.
    if (renderer == nullptr || x11_window_gone() || too_large()) return;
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
    if (window == nullptr || x11_window_gone()) return;
    if (fullscreen) {
        if (!unmanaged) SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowResizable(window, SDL_TRUE);
        fit_window();
    } else {
        bound_window_size(); // a window's largest size would hold full screen smaller
        if (unmanaged) {
            cover_display();
        } else {
            SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
    }
    fullscreen = !fullscreen;
    SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE); // a window may want moving
    redraw();
}

} // namespace pc::sdl

namespace pc::backend {

namespace {

void quit_video() {
    sdl::take_signals_back(); // SDL would leave them with their default action
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace

bool open_display(std::string& why) {
    sdl::catch_x11_errors();
    sdl::begin_video_init();
    const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    // Where SDL waits for events in the OS, its handlers make a signal an
    // event that ends the wait; the others have no events to wait for.
    sdl::end_video_init(started && !sdl::invisible_driver());
    if (!started) {
        why = SDL_GetError();
        return false;
    }
    if (sdl::invisible_driver_unasked()) {
        why = std::string("no display (SDL offers only its ") + SDL_GetCurrentVideoDriver() +
              " video driver)";
        quit_video();
        return false;
    }
    if (!sdl::create(why)) {
        sdl::destroy();
        quit_video();
        return false;
    }
    sdl::make_game_thread_prompt();
    sdl::room_window_opened();
    sdl::open_audio();
    sdl::redraw(); // black until the game's first picture
    return true;
}

void close_display() {
    sdl::room_window_closing();
    sdl::close_audio();
    sdl::destroy();
    quit_video();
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
