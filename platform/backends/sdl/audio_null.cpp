// The null audio driver: no output at all. QUILL_AUDIO_DRIVER=null plays a
// silent game, its timing kept by the system's clock.
#include "platform/backends/sdl/audio_driver.h"

namespace pc::sdl::audio {
namespace {

int open(int /*samples*/, Render /*render*/, RenderAhead /*ahead*/) {
    return 0;
}

void nothing() {}

bool never() {
    return false;
}

} // namespace

const Driver null_driver = {"null",  open,  nothing, nothing, nothing,
                            nothing, never, nullptr, nullptr, nullptr};

} // namespace pc::sdl::audio
