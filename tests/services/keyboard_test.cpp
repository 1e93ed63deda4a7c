// The type-ahead buffer and getch: order, two-code keys, every byte value,
// a full buffer, and the present before a key wait.
#include <gtest/gtest.h>

#include <vector>

#include "platform/backend.h"
#include "platform/backends/headless/headless.h"
#include "platform/backends/headless/session.h"
#include "platform/graphics/screen.h"
#include "platform/pc.h"
#include "platform/testing.h"

namespace {

using pc::headless::Result;
using pc::headless::Script;

// Reads n key codes with getch inside a run.
std::vector<int> read_keys(const Script& script, std::size_t n) {
    std::vector<int> got;
    pc::headless::run(
        [&] {
            for (std::size_t i = 0; i < n; ++i)
                got.push_back(pc::getch());
        },
        script);
    return got;
}

// Every code 1-255 several times over, with two-code keys among them.
std::vector<int> many_keys() {
    std::vector<int> keys;
    for (int round = 0; round < 10; ++round) {
        for (int code = 1; code < 256; ++code) {
            keys.push_back(code);
            if (code % 50 == 0) keys.insert(keys.end(), {0, 59 + round});
        }
    }
    return keys;
}

TEST(Keyboard, KeysTypedAtOnceComeBackInOrder) {
    for (bool typed_ahead : {true, false}) {
        SCOPED_TRACE(typed_ahead ? "typed ahead" : "typed at each wait");
        Script script;
        script.keys = many_keys();
        script.typed_ahead = typed_ahead;
        EXPECT_EQ(read_keys(script, script.keys.size()), script.keys);
    }
}

TEST(Keyboard, HighCodesAreReturnedAsUnsignedBytes) {
    Script script;
    for (int code = 128; code < 256; ++code)
        script.keys.push_back(code);
    EXPECT_EQ(read_keys(script, script.keys.size()), script.keys);
}

// A two-code key is typed whole at one wait: the scan code is already there
// when getch asks for it, so there is no second wait.
TEST(Keyboard, TwoCodeKeyIsTypedAtOneWait) {
    Script script;
    script.keys = {'a', 0, 81, 0, 72, 'b'};
    int waits = 0;
    script.on_key_wait = [&](const Result&) { ++waits; };
    std::vector<int> got;
    Result r = pc::headless::run(
        [&] {
            for (int i = 0; i < 6; ++i)
                got.push_back(pc::getch());
        },
        script);
    EXPECT_EQ(got, script.keys);
    EXPECT_EQ(waits, 4);
    EXPECT_FALSE(r.script_ran_out);
}

// A full buffer drops the newest key, and a two-code key as a whole: its
// scan code never turns up as a key of its own.
TEST(Keyboard, FullBufferDropsWholeKeys) {
    const int room = static_cast<int>(pc::testing::type_ahead_capacity());
    struct Case {
        int filled;
        std::vector<int> pushed;
        std::vector<int> kept;
    };
    const Case cases[] = {
        {room, {'x'}, {}},
        {room - 1, {0, 72, 'y'}, {'y'}},
        {room - 2, {0, 72, 'y'}, {0, 72}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filled);
        std::vector<int> tail;
        pc::headless::run(
            [&] {
                for (int i = 0; i < c.filled; ++i)
                    pc::push_key('.');
                for (int code : c.pushed)
                    pc::push_key(code);
                for (int i = 0; i < c.filled; ++i)
                    ASSERT_EQ(pc::getch(), '.');
                while (pc::testing::keys_waiting() > 0)
                    tail.push_back(pc::getch());
            },
            Script{});
        EXPECT_EQ(tail, c.kept);
    }
}

// The screen is shown when the program blocks, once per change.
TEST(Keyboard, GetchPresentsAChangedScreenFirst) {
    Script script;
    script.keys = {'a', 'b', 'c'};
    std::vector<int> presents;
    pc::headless::run(
        [&] {
            int driver = 0, mode = 0;
            pc::initgraph(&driver, &mode, "");
            auto shown = [&] { presents.push_back(pc::headless::session().presents); };
            pc::getch(); // the fresh black screen
            shown();
            pc::getch(); // nothing changed
            shown();
            pc::screen().set(5, 5, pc::RED);
            pc::getch();
            shown();
        },
        script);
    EXPECT_EQ(presents, (std::vector<int>{1, 1, 2}));
}

} // namespace
