// The graphics layer's current settings, shared by its drawing, fill and
// text routines.
#pragma once

namespace pc {

struct GraphicsState {
    bool open = false;   // initgraph opened the screen
    bool failed = false; // initgraph could not open it
    int colour = 15;     // lines, outlines, text
    int fill_style = 1;
    int fill_colour = 15;
    int font = 0; // 0 bitmap, 1 triplex, 2 small
    int direction = 0;
    int char_size = 1;
    int horiz = 0; // 0 left, 1 centre, 2 right of x
    int vert = 2;  // 0 bottom, 1 centre, 2 top at y (initgraph: left / top)
};

GraphicsState& gstate();

// Every graphics call starts with this: with no screen open it calls the
// handler given to on_graphics_not_initialized, which ends the program.
void require_graphics();
void on_graphics_not_initialized(void (*handler)());

// Back to the state of a program that has not called initgraph yet.
void reset_graphics();
// The seed fill's buffers back to a small size (see trim_memory).
void trim_graphics_memory();

// A freshly opened screen: all colour 0, settings at their initial values.
void open_graphics();

} // namespace pc
