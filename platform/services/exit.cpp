// The one way out: silence, close the screen, flush, end with the status.
#include <string>

#include "platform/backend.h"
#include "platform/pc.h"
#include "platform/services/internal.h"

namespace pc {

void exit(int status) {
    const bool by_request = services::ending_by_request();
    if (status == 0 && !by_request) services::record_game_ends();
    services::journal_ends(status, by_request);
    // A game resumed that had already ended: its journal is finished now,
    // and there was nothing to resume.
    if (services::fast_forward_ended_game())
        backend::refuse_record("This game had already ended at key wait " +
                               std::to_string(current_key_wait().number) +
                               ": there is nothing to resume.");
    if (services::speaker_divisor() != 0) nosound();
    closegraph(); // does nothing when no screen is open
    backend::flush_stdout();
    backend::terminate(status);
}

} // namespace pc
