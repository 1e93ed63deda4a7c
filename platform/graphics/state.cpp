// The settings the drawing routines share, and the check every graphics call
// makes that the screen is open.
#include "platform/graphics/state.h"

#include <cstdlib>

#include "platform/graphics/patterns.h"
#include "platform/graphics/screen.h"

namespace pc {

GraphicsState& gstate() {
    static GraphicsState state;
    return state;
}

namespace {

void (*not_initialized)() = nullptr;

} // namespace

void on_graphics_not_initialized(void (*handler)()) {
    not_initialized = handler;
}

void require_graphics() {
    if (gstate().open) {
        return;
    }
    if (not_initialized) not_initialized();
    std::abort(); // the handler ends the program; nothing may draw on
}

void reset_graphics() {
    gstate() = GraphicsState{};
    screen().pixels.fill(0);
    screen().dirty = false;
}

void open_graphics() {
    gstate() = GraphicsState{}; // colour 15, solid fill in 15, font 0 size 1, left/top
    gstate().open = true;
    screen().pixels.fill(0);
    screen().dirty = true;
}

void setcolor(int colour) {
    require_graphics();
    gstate().colour = colour & 15;
}

// A style with no pattern leaves the current pattern and colour as they are.
void setfillstyle(int pattern, int colour) {
    require_graphics();
    if (!is_fill_style(pattern)) {
        return;
    }
    gstate().fill_style = pattern;
    gstate().fill_colour = colour & 15;
}

void settextjustify(int horiz, int vert) {
    require_graphics();
    gstate().horiz = horiz;
    gstate().vert = vert;
}

} // namespace pc
