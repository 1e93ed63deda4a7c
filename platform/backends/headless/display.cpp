// The display without a screen: opening fails when the script says there is
// no display, and presents are only counted.
#include <string>

#include "platform/backend.h"
#include "platform/backends/headless/session.h"

namespace pc::backend {

using headless::session;

bool open_display(std::string& why) {
    if (!session().script.display_available) {
        why = "no display";
        return false;
    }
    session().display_open = true;
    return true;
}

void close_display() {
    headless::keep_screen();
    session().display_open = false;
    session().result.out_when_closed = session().result.out.size();
}

void present(const Screen&) {
    ++session().presents;
}

} // namespace pc::backend
