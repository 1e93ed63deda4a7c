// The program's start: the backend reads the command line (resume, watch a
// record) before the game runs.
#include "platform/backend.h"
#include "platform/pc.h"

namespace pc {

void start(int argc, char** argv) {
    backend::start(argc, argv);
}

} // namespace pc
