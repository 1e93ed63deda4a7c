// What the painting during play leaves on the screen, checked at every key
// wait of the golden and scenario games. Only the pixels that the painting
// operations own are looked at: piece squares, cell boxes and card dots, so
// the checks hold whatever the board picture under them looks like.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "board/board.h"
#include "game/game.h"
#include "platform/graphics/screen.h"
#include "tests/game/harness.h"

namespace game_test {
namespace {

constexpr int kPieceColour[5] = {0, 13, 0, 11, 15};

struct Point {
    int x, y;
};

// The centre of a cell, as the track lays it out.
Point centre(int cell) {
    static const Point cells[42] = {
        {0, 0},     {75, 425},  {125, 425}, {175, 425}, {225, 425}, {275, 425}, {325, 425},
        {375, 425}, {425, 425}, {475, 425}, {525, 425}, {525, 375}, {525, 325}, {475, 325},
        {425, 325}, {375, 325}, {325, 325}, {275, 325}, {225, 325}, {175, 325}, {125, 325},
        {75, 325},  {75, 275},  {75, 225},  {125, 225}, {175, 225}, {225, 225}, {275, 225},
        {325, 225}, {375, 225}, {425, 225}, {425, 175}, {425, 125}, {375, 125}, {325, 125},
        {325, 75},  {275, 75},  {225, 75},  {175, 75},  {175, 125}, {125, 125}, {70, 125}};
    return cells[cell];
}

Point dot_centre(int cell) {
    static const std::map<int, Point> dots = {{3, {171, 425}},  {12, {521, 327}}, {16, {324, 325}},
                                              {22, {74, 275}},  {25, {176, 224}}, {28, {324, 223}},
                                              {33, {378, 128}}, {38, {176, 76}}};
    return dots.at(cell);
}

int distance2(int x, int y, Point p) {
    return (x - p.x) * (x - p.x) + (y - p.y) * (y - p.y);
}

bool in_square(int x, int y, int cell) {
    const Point c = centre(cell);
    return std::abs(x - c.x) <= 5 && std::abs(y - c.y) <= 5;
}

// Every pixel of a square of half-side r around a cell centre.
template <class F>
void each_pixel(int cell, int r, F f) {
    const Point c = centre(cell);
    for (int y = c.y - r; y <= c.y + r; ++y)
        for (int x = c.x - r; x <= c.x + r; ++x)
            f(x, y);
}

// Counts how often each kind of check ran, so that none passes unexercised.
struct Sweep {
    std::map<std::string, int> ran;
    int failures = 0;
    void expect(bool ok, const std::string& what, std::size_t message, int x, int y) {
        if (ok || ++failures > 10) return;
        ADD_FAILURE() << what << " at message " << message << ", pixel (" << x << "," << y << ")";
    }
};

// The cell a piece has left shows the turn's die value, all over its box:
// the other pieces that stood there are gone with it. Only the piece drawn
// since (the next player's, at a roll prompt) and a dot redrawn after a die
// move lie over it.
void check_left_cell(const Transcript& r, std::size_t j, const pc::Screen& now, Sweep& s) {
    const Event& move = r.events[j - 1];
    const Event& e = r.events[j];
    const bool die_move = move.kind == KeyWait::move;
    const bool covered = e.kind == KeyWait::roll && e.pl[e.player] == move.from;
    each_pixel(move.from, 25, [&](int x, int y) {
        if (covered && in_square(x, y, move.from)) return;
        if (die_move && is_card_cell(move.from) && distance2(x, y, dot_centre(move.from)) <= 81)
            return;
        s.expect(now.at(x, y) == move.die, "the cell left is not in the die's colour", j, x, y);
    });
    ++s.ran["cell left in colour " + std::to_string(move.die)];
    if (!die_move && is_card_cell(move.from)) ++s.ran["dot wiped until the next die move"];
    for (int k = 1; k <= 4; ++k) {
        if (k == move.player || move.pl[k] != move.from || covered) continue;
        ++s.ran[move.had_turn[k] ? "shared cell left: the other piece wiped"
                                 : "start cell left: no unplayed piece there, black included"];
    }
}

// A piece that lands on a card cell lies under its dot: black in the disc,
// the piece's colour in the corners of its square beyond the disc.
void check_dot_over_piece(const Transcript& r, std::size_t j, const pc::Screen& now, Sweep& s) {
    const Event& move = r.events[j - 1];
    const Point dot = dot_centre(move.to);
    each_pixel(move.to, 5, [&](int x, int y) {
        const int d2 = distance2(x, y, dot);
        if (d2 <= 36) s.expect(now.at(x, y) == 0, "no dot over the piece", j, x, y);
        if (d2 >= 64) s.expect(now.at(x, y) == kPieceColour[move.player], "piece hidden", j, x, y);
    });
    ++s.ran["dot over a piece"];
}

// Player 2's black piece covers the seed: the disc around it is not filled
// and keeps what lay there before the move.
void check_unfilled_disc(const Transcript& r, std::size_t j, const pc::Screen& now,
                         const pc::Screen& before, Sweep& s) {
    const Event& move = r.events[j - 1];
    const Point dot = dot_centre(move.to);
    bool shows_the_cell = false;
    each_pixel(move.to, 12, [&](int x, int y) {
        if (in_square(x, y, move.to) || distance2(x, y, dot) > 25) return;
        s.expect(now.at(x, y) == before.at(x, y), "the disc was filled", j, x, y);
        shows_the_cell |= now.at(x, y) != 0;
    });
    ++s.ran["player 2 on a card cell: disc left as it was"];
    if (shows_the_cell) ++s.ran["player 2 on a card cell: unfilled disc shows the cell"];
}

// Before a player's first turn no piece of theirs is on the board: it
// would stand on cell 1. Black is left out, as the blank board is black.
void check_unplayed(const Transcript& r, std::size_t j, const pc::Screen& now, Sweep& s) {
    const Event& e = r.events[j];
    for (int k = 1; k <= 4; ++k) {
        if (e.had_turn[k] || kPieceColour[k] == 0) continue;
        each_pixel(1, 5, [&](int x, int y) {
            s.expect(now.at(x, y) != kPieceColour[k], "an unplayed piece is on cell 1", j, x, y);
        });
        ++s.ran["unplayed piece not drawn"];
    }
}

void sweep(const Input& input, int players, Sweep& s) {
    const Transcript r = referee(play(input).result.out, players);
    ASSERT_EQ(r.error, "");
    pc::Screen before;
    play(input, [&](const Result& so_far, const pc::Screen& now, const KeyWaitInfo&) {
        const auto count = std::count(so_far.out.begin(), so_far.out.end(), '\r');
        if (count > 0) {
            const std::size_t j = static_cast<std::size_t>(count) - 1;
            check_unplayed(r, j, now, s);
            const Event* move = j > 0 ? &r.events[j - 1] : nullptr;
            if (move && (move->kind == KeyWait::move || move->kind == KeyWait::shortcut ||
                         move->kind == KeyWait::card)) {
                check_left_cell(r, j, now, s);
                const bool onto_card = move->kind == KeyWait::move && is_card_cell(move->to);
                if (onto_card && move->player != 2) check_dot_over_piece(r, j, now, s);
                if (onto_card && move->player == 2) check_unfilled_disc(r, j, now, before, s);
            }
        }
        before = now;
    });
}

TEST(Screen, PaintingDuringPlayAtEveryWait) {
    Sweep s;
    for (const GoldenGame& g : golden_games())
        sweep(g.input(), g.players, s);
    for (const ScenarioGame& g : kScenarioGames)
        sweep({g.wall_seconds, game_keys(g.players)}, g.players, s);
    for (int die = 1; die <= 6; ++die)
        EXPECT_GT(s.ran["cell left in colour " + std::to_string(die)], 0) << "die " << die;
    for (const char* check :
         {"dot wiped until the next die move", "shared cell left: the other piece wiped",
          "dot over a piece", "player 2 on a card cell: disc left as it was",
          "player 2 on a card cell: unfilled disc shows the cell", "unplayed piece not drawn"})
        EXPECT_GT(s.ran[check], 0) << "never checked: " << check;
    EXPECT_EQ(s.failures, 0);
}

// Positions past the Finish index cells that hold 0: the piece is centred on
// (0,0), and only its part on the screen shows. In a game the winner's
// message covers that corner at once, so the painting is looked at here.
TEST(Screen, PiecePastTheFinishAtTheCorner) {
    for (int position = 42; position <= 46; ++position) {
        run(
            [position] {
                int driver = 0, mode = 0;
                pc::initgraph(&driver, &mode, "");
                quill::df();
                quill::x = 3;
                quill::pl[3] = static_cast<std::int16_t>(position);
                quill::draw_piece();
            },
            {});
        const pc::Screen& screen = pc::headless::last_screen();
        for (int y = 0; y <= 6; ++y)
            for (int x = 0; x <= 6; ++x)
                EXPECT_EQ(screen.at(x, y), x <= 5 && y <= 5 ? 11 : 0)
                    << "position " << position << " (" << x << "," << y << ")";
    }
}

} // namespace
} // namespace game_test
