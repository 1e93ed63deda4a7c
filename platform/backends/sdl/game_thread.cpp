// The game's own thread ahead of ordinary work. Inside a tune the game hands
// the speaker each change a little before it is due (it runs up to 200 ms
// ahead of what is heard); on a machine with several runnable threads a
// core, an ordinary thread coming back from a delay was measured up to
// 460 ms late, and the tone then sounding was held on. It is the priority
// SDL offers a game's thread as "high": nice -10, set directly where the
// process may, otherwise through RealtimeKit. It only ever blocks or does a
// few milliseconds of work, so it takes nothing from anyone.
#include <SDL.h>
#include <sched.h>

#include "platform/backends/sdl/process.h"

namespace pc::sdl {

void make_game_thread_prompt() {
    // Whatever this thread starts runs at an ordinary priority again.
    sched_param param{};
    sched_setscheduler(0, SCHED_OTHER | SCHED_RESET_ON_FORK, &param);
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
}

} // namespace pc::sdl
