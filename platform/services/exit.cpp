// The one way out: silence, close the screen, flush, end with the status.
#include "platform/backend.h"
#include "platform/pc.h"
#include "platform/services/internal.h"

namespace pc {

void exit(int status) {
    services::journal_ends(status, services::ending_by_request());
    if (services::speaker_divisor() != 0) nosound();
    closegraph(); // does nothing when no screen is open
    backend::flush_stdout();
    backend::terminate(status);
}

} // namespace pc
