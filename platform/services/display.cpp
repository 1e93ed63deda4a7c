// Opening and closing the graphics screen: the backend's display, the
// graphics layer's state and the console's status line together.
#include <cstdio>
#include <string>

#include "platform/backend.h"
#include "platform/graphics/state.h"
#include "platform/pc.h"
#include "platform/services/internal.h"

namespace pc {
namespace {

// A graphics call with no screen open ends the program as the BGI does.
[[noreturn]] void bgi_not_initialized() {
    static const char kError[] = "\nBGI Error: Graphics not initialized (use 'initgraph')\n\n";
    backend::write_stdout(kError, sizeof kError - 1);
    pc::exit(255);
}

// Installed before main runs: graphics knows nothing of the services. This
// file is in every program that can open a screen (initgraph, and closegraph
// which exit calls, live here), so every such program has the handler.
const bool handler_installed = (on_graphics_not_initialized(bgi_not_initialized), true);

} // namespace

// Detection always finds the VGA screen and opens its 640 x 480 16-colour
// mode: driver 9 (VGA), mode 2 (VGAHI), which initgraph reports back.
void initgraph(int* graphdriver, int* graphmode, const char* /*pathtodriver*/) {
    std::string why;
    if (!backend::open_display(why)) {
        // Written whole, as one line, without printf: the web program would
        // otherwise carry all of printf for this one line.
        why += '\n';
        std::fwrite(why.data(), 1, why.size(), stderr);
        reset_graphics();
        gstate().failed = true;
        return;
    }
    open_graphics();
    services::console_graphics_opened();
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
    services::console_graphics_closed();
    gstate().open = false;
}

} // namespace pc
