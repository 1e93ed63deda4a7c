// A fresh program: every service and the graphics layer back to their start.
#include "platform/backend.h"
#include "platform/graphics/state.h"
#include "platform/services/internal.h"

namespace pc {

void reset_platform() {
    reset_graphics();
    services::reset_keyboard();
    services::reset_clock();
    services::reset_speaker();
    services::reset_chance();
    services::reset_console();
    services::reset_quit();
    services::reset_journal();
    services::reset_fast_forward();
}

void trim_memory() {
    trim_graphics_memory();
}

} // namespace pc
