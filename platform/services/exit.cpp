// The one way out: silence, close the screen, flush, end with the status.
#include "platform/backend.h"
#include "platform/pc.h"
#include "platform/services/internal.h"

namespace pc {

void exit(int status) {
    if (services::speaker_divisor() != 0) nosound();
    closegraph(); // does nothing when no screen is open
    backend::flush_stdout();
    backend::terminate(status);
}

} // namespace pc
