// Opening and closing the graphics screen, and the settings the drawing
// routines share.
#include "platform/graphics/state.h"

#include <cstdio>
#include <string>

#include "platform/backend.h"
#include "platform/graphics/patterns.h"
#include "platform/graphics/screen.h"
#include "platform/services/platform_state.h"

namespace pc {

GraphicsState& gstate() {
    static GraphicsState state;
    return state;
}

void require_graphics() {
    if (gstate().open) {
        return;
    }
    static const char kError[] = "\nBGI Error: Graphics not initialized (use 'initgraph')\n\n";
    backend::write_stdout(kError, sizeof kError - 1);
    pc::exit(255);
}

void reset_graphics() {
    gstate() = GraphicsState{};
    screen().pixels.fill(0);
    screen().dirty = false;
}

// Detection always finds the VGA screen and opens its 640 x 480 16-colour
// mode: driver 9 (VGA), mode 2 (VGAHI), which initgraph reports back.
void initgraph(int* graphdriver, int* graphmode, const char* /*pathtodriver*/) {
    std::string why;
    if (!backend::open_display(why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        gstate() = GraphicsState{};
        gstate().failed = true;
        return;
    }
    gstate() = GraphicsState{}; // colour 15, solid fill in 15, font 0 size 1, left/top
    gstate().open = true;
    screen().pixels.fill(0);
    screen().dirty = true;
    console_graphics_opened();
    if (graphdriver) *graphdriver = 9;
    if (graphmode) *graphmode = 2;
}

// Closing a screen that never opened has nothing to release; staying quiet
// here also lets the ending path call it unconditionally.
void closegraph() {
    if (!gstate().open) {
        return;
    }
    backend::close_display();
    console_graphics_closed();
    gstate().open = false;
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
