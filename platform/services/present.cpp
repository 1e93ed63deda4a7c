// One present per change, when the program is about to block.
#include "platform/backend.h"
#include "platform/graphics/screen.h"
#include "platform/graphics/state.h"
#include "platform/services/internal.h"

namespace pc {

void services::present_if_dirty() {
    Screen& s = screen();
    if (!gstate().open || !s.dirty || services::fast_forwarding() || services::catching_up())
        return;
    services::journal_before_shown();
    backend::present(s);
    s.dirty = false;
}

} // namespace pc
