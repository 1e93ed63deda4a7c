// The audio drivers, in order of preference: the first is the default.
#include "platform/backends/sdl/audio_driver.h"

namespace pc::sdl::audio {

const Driver* const kDrivers[] = {&pulse_driver, &sdl_driver, &null_driver, nullptr};

} // namespace pc::sdl::audio
