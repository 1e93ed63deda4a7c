// The headless runner: how a run ends, what it records, and that no state
// passes from one run to the next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/backends/headless/headless.h"
#include "platform/graphics/state.h"
#include "platform/pc.h"
#include "platform/testing.h"
#include "tests/services/status_cells.h"

namespace {

using pc::headless::Result;
using pc::headless::Script;
using Timeline = std::vector<pc::headless::SpeakerChange>;

void open_graphics() {
    int driver = 0, mode = 0;
    pc::initgraph(&driver, &mode, "");
}

TEST(Headless, ScriptRunningOutNamesTheWait) {
    Script script;
    script.keys = {'x'};
    Result r = pc::headless::run(
        [] {
            open_graphics();
            pc::cout << "Player " << 1 << " press any key to roll die."
                     << "       "
                     << "\r";
            pc::getch();
            pc::delay(1234);
            pc::getch();
            ADD_FAILURE() << "getch returned with no key left";
        },
        script);
    EXPECT_TRUE(r.script_ran_out);
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.error, "key script ran out while waiting for a key at 1234 ms; "
                       "status line: \"Player 1 press any key to roll die.\"");
    EXPECT_EQ(r.end_ms, 1234);
}

TEST(Headless, HowARunEnds) {
    struct Case {
        const char* name;
        void (*routine)();
        bool exited;
        int status;
    };
    const Case cases[] = {
        {"exit 0", [] { pc::exit(0); }, true, 0},
        {"exit 3", [] { pc::exit(3); }, true, 3},
        {"exit 255", [] { pc::exit(255); }, true, 255},
        {"returns", [] {}, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = pc::headless::run(c.routine, Script{});
        EXPECT_EQ(r.exited, c.exited);
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(r.script_ran_out);
    }
}

TEST(Headless, NoDisplayMeansGraphicsFail) {
    Script script;
    script.display_available = false;
    bool failed = false, open = true;
    pc::headless::run(
        [&] {
            open_graphics();
            failed = pc::gstate().failed;
            open = pc::gstate().open;
        },
        script);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(open);
}

// exit silences the speaker and closes the screen; last_screen keeps what
// was on it when it closed.
TEST(Headless, ExitReleasesSpeakerAndScreen) {
    bool open_after = true;
    Result r = pc::headless::run(
        [] {
            open_graphics();
            pc::screen().set(639, 479, pc::YELLOW);
            pc::sound(1000);
            pc::delay(20);
            pc::exit(0);
        },
        Script{});
    EXPECT_EQ(pc::headless::last_screen().at(639, 479), pc::YELLOW);
    pc::headless::run([&] { open_after = pc::gstate().open; }, Script{});
    EXPECT_EQ(r.speaker, (Timeline{{0, 1193}, {20, 0}}));
    EXPECT_FALSE(open_after);
}

// A run leaves keys, clock, tone, seed, status line, quit request and the
// screen behind; the next run must see none of them.
TEST(Headless, RunsShareNoState) {
    Script first;
    first.keys = {'a', 'b', 'c'};
    first.typed_ahead = true;
    pc::headless::run(
        [] {
            open_graphics();
            pc::cout << "left over";
            pc::getch();
            pc::srand(99);
            pc::sound(500);
            pc::delay(70);
            pc::on_quit([] { pc::exit(9); });
            pc::request_quit();
        },
        first);

    struct Seen {
        int keys, rand;
        std::int64_t ms;
        std::uint32_t divisor;
        bool open;
        int dirty;
    };
    Seen seen{};
    Result r = pc::headless::run(
        [&] {
            seen = {pc::testing::keys_waiting(),    pc::rand(),        pc::logical_ms(),
                    pc::testing::speaker_divisor(), pc::gstate().open, pc::screen().dirty};
            pc::delay(1); // a quit request left over would end the run here
        },
        Script{});
    EXPECT_EQ(seen.keys, 0);
    EXPECT_EQ(seen.rand, 346);
    EXPECT_EQ(seen.ms, 0);
    EXPECT_EQ(seen.divisor, 0u);
    EXPECT_FALSE(seen.open);
    EXPECT_EQ(seen.dirty, 0);
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.speaker.empty());
    EXPECT_EQ(r.end_ms, 1);
    EXPECT_EQ(cells::row(pc::headless::last_screen()), std::string(80, ' '));
}

// A request to end runs the registered routine at the next wait, once; with
// none registered the program ends with status 0.
TEST(Headless, QuitRequestRunsAtTheNextWait) {
    static int calls;
    calls = 0;
    Script script;
    script.keys = {'k'};
    Result handled = pc::headless::run(
        [] {
            pc::on_quit([] { ++calls; });
            pc::request_quit();
            EXPECT_EQ(calls, 0);
            pc::delay(5);
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(pc::getch(), 'k');
            EXPECT_EQ(calls, 1);
        },
        script);
    EXPECT_FALSE(handled.exited);

    Result bare = pc::headless::run(
        [] {
            pc::request_quit();
            pc::getch();
        },
        Script{});
    EXPECT_TRUE(bare.exited);
    EXPECT_EQ(bare.status, 0);
    EXPECT_FALSE(bare.script_ran_out);
}

// A routine shaped like a game's turn: two status messages, two key waits
// (the second a two-code key), a tone sequence, then the ending.
TEST(Headless, TurnLikeRoutineEndToEnd) {
    Script script;
    script.keys = {'r', 0, 81};
    std::vector<std::string> at_waits;
    script.on_key_wait = [&](const Result& so_far) { at_waits.push_back(so_far.out); };
    const std::string roll = "Player 1 press any key to roll die." + std::string(15, ' ');
    const std::string report = "You rolled a 4. Press any key to move." + std::string(12, ' ');

    Result r = pc::headless::run(
        [] {
            open_graphics();
            pc::cout << "Player " << 1 << " press any key to roll die."
                     << "               "
                     << "\r";
            pc::getch();
            pc::cout << "You rolled a " << 4 << ". Press any key to move."
                     << "            "
                     << "\r";
            while (pc::getch() == 0) {
            }
            pc::sound(262);
            pc::delay(40);
            pc::sound(330);
            pc::delay(40);
            pc::nosound();
            pc::delay(20);
            pc::closegraph();
            pc::cout << "Thank you for playing!";
            pc::exit(0);
        },
        script);

    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, roll + "\r" + report + "\r" + "Thank you for playing!");
    EXPECT_EQ(at_waits, (std::vector<std::string>{roll + "\r", roll + "\r" + report + "\r"}));
    // 1193181 div 262 = 4554, div 330 = 3615.
    EXPECT_EQ(r.speaker, (Timeline{{0, 4554}, {40, 3615}, {80, 0}}));
    EXPECT_EQ(r.end_ms, 100);
    EXPECT_EQ(cells::row(pc::headless::last_screen()), report + std::string(30, ' '));
}

} // namespace
