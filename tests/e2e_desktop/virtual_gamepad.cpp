// The desktop game with a game controller that is SDL's virtual joystick,
// plugged in, pressed and unplugged by commands on standard input, one a
// line, for gamepad_e2e.py:
//   attach            plug in a controller (done once the game has opened it)
//   detach            unplug it
//   press BUTTON      hold a button down (a, b, x, y, back, start, ...)
//   release BUTTON
//   tap BUTTON        press, hold 40 ms, release
// A command that fails ends the program with status 3 and says why on
// standard error. Everything else is the game as build/quillmarsh plays it.
#include <SDL.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include "game/game.h"
#include "platform/pc.h"

namespace {

// The game ends with SDL_Quit, which frees the joysticks' state and at last
// their lock: a command in this program's thread at that moment corrupted
// the heap. The commands and the end take turns, and no command runs after
// it (see SDL_Quit below).
std::mutex turns;
bool ended = false;

int device = -1;        // the virtual joystick's device index while attached
SDL_JoystickID id = -1; // and its instance

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "virtual_gamepad: %s: %s\n", what.c_str(), SDL_GetError());
    std::_Exit(3);
}

// A button held before the game opens the controller would give the game
// no press: attaching ends once the game has it open. The buttons are then
// set through the game's own handle, so that this program holds none.
void attach() {
    device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                       SDL_CONTROLLER_BUTTON_MAX, 0);
    if (device < 0) fail("attach");
    id = SDL_JoystickGetDeviceInstanceID(device);
    for (int waited = 0; !SDL_GameControllerFromInstanceID(id); waited += 5) {
        if (waited > 10000) fail("the game did not open the controller");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void detach() {
    if (SDL_JoystickDetachVirtual(device) != 0) fail("detach");
    id = -1;
}

// The game closes its controllers as it ends (SDL_Quit), just before it
// exits with its own status: a button pressed then finds none. The game has
// 10 s to exit; one that plays on has lost the controller.
[[noreturn]] void closed_by_the_game(const std::string& what) {
    std::this_thread::sleep_for(std::chrono::seconds(10));
    fail(what + ": the game closed the controller");
}

// False when the game has closed the controller.
bool set(const std::string& name, bool down) {
    const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
    if (button == SDL_CONTROLLER_BUTTON_INVALID) fail("no button " + name);
    if (id < 0) fail("button " + name + " with no controller plugged in");
    SDL_LockJoysticks(); // the game may not close it meanwhile
    SDL_Joystick* stick = SDL_JoystickFromInstanceID(id);
    const int set = stick ? SDL_JoystickSetVirtualButton(stick, button, down ? 1 : 0) : -1;
    SDL_UnlockJoysticks();
    if (stick && set != 0) fail("button " + name);
    return stick != nullptr;
}

// Runs one command's calls into SDL in turn with the game's end; once the
// game has ended, none (the process is exiting).
template <typename Calls>
auto in_turn(Calls calls) {
    std::unique_lock lock(turns);
    if (ended) {
        lock.unlock();
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return calls();
}

// A button set or let go, in turn with the game's end.
void button(const std::string& name, bool down) {
    if (!in_turn([&] { return set(name, down); })) closed_by_the_game("button " + name);
}

// Reads commands with read(2) alone: the game may end (exit) at any time.
void commands() {
    std::string line;
    char c;
    while (read(STDIN_FILENO, &c, 1) == 1) {
        if (c != '\n') {
            line += c;
            continue;
        }
        const std::string verb = line.substr(0, line.find(' '));
        const std::string arg =
            line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
        if (verb == "attach")
            in_turn(attach);
        else if (verb == "detach")
            in_turn(detach);
        else if (verb == "press")
            button(arg, true);
        else if (verb == "release")
            button(arg, false);
        else if (verb == "tap") {
            button(arg, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            button(arg, false);
        } else
            fail("unknown command " + line);
        line.clear();
    }
}

} // namespace

// The game's call to SDL_Quit comes here first (this program's own
// definition is the one its link takes): it waits for a command under way,
// bars the rest, then quits SDL.
extern "C" void SDL_Quit(void) {
    {
        const std::lock_guard lock(turns);
        ended = true;
    }
    static const auto quit = reinterpret_cast<void (*)()>(dlsym(RTLD_NEXT, "SDL_Quit"));
    if (quit != nullptr) quit();
}

int main() {
    std::thread(commands).detach();
    pc::on_quit(quill::bye);
    quill::main();
}
