// What each controller button gives at each kind of key wait.
#include <gtest/gtest.h>

#include <SDL.h>

#include "game/key_waits.h"
#include "platform/backends/sdl/gamepad_keys.h"

namespace {

using quill::KeyWait;

TEST(GamepadKeys, EachButtonAtEachKindOfKeyWait) {
    struct Case {
        KeyWait kind;
        int a, b, x, back, start;
    };
    const Case cases[] = {
        // kind               A    B    X    Back Start
        {KeyWait::title, '2', '3', '4', -1, -1},
        {KeyWait::instructions, ' ', -1, -1, -1, -1}, // q is an ordinary key here
        {KeyWait::roll, ' ', -1, -1, 'q', -1},
        {KeyWait::move, ' ', -1, -1, 'q', -1},
        {KeyWait::draw_card, ' ', -1, -1, 'q', -1},
        {KeyWait::card, ' ', -1, -1, 'q', -1},
        {KeyWait::shortcut, ' ', -1, -1, 'q', -1},
        {KeyWait::win, ' ', -1, -1, 'q', -1},
    };
    for (const Case& c : cases) {
        const int kind = static_cast<int>(c.kind);
        SCOPED_TRACE(quill::kind_name(c.kind));
        EXPECT_EQ(pc::sdl::gamepad_key(SDL_CONTROLLER_BUTTON_A, kind), c.a);
        EXPECT_EQ(pc::sdl::gamepad_key(SDL_CONTROLLER_BUTTON_B, kind), c.b);
        EXPECT_EQ(pc::sdl::gamepad_key(SDL_CONTROLLER_BUTTON_X, kind), c.x);
        EXPECT_EQ(pc::sdl::gamepad_key(SDL_CONTROLLER_BUTTON_BACK, kind), c.back);
        EXPECT_EQ(pc::sdl::gamepad_key(SDL_CONTROLLER_BUTTON_START, kind), c.start);
    }
}

} // namespace
