// The seed fill against a plain breadth-first search over the screen as it
// was before the fill: the region, and the pattern painted on it.
#include <array>
#include <cstdint>
#include <functional>
#include <queue>

#include "platform/graphics/patterns.h"
#include "tests/graphics/canvas.h"

namespace gfx_test {
namespace {

using Pixels = std::array<std::uint8_t, pc::kScreenWidth * pc::kScreenHeight>;

int index(int x, int y) {
    return y * pc::kScreenWidth + x;
}

// The 4-connected region of non-border pixels around the seed.
std::vector<bool> reference_region(const Pixels& before, int sx, int sy, int border) {
    std::vector<bool> in(before.size(), false);
    if (!pc::Screen::inside(sx, sy) || before[index(sx, sy)] == border) return in;
    std::queue<Pixel> todo;
    todo.push({sx, sy});
    in[index(sx, sy)] = true;
    while (!todo.empty()) {
        auto [x, y] = todo.front();
        todo.pop();
        const Pixel steps[4] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (auto [nx, ny] : steps) {
            if (!pc::Screen::inside(nx, ny) || in[index(nx, ny)] || before[index(nx, ny)] == border)
                continue;
            in[index(nx, ny)] = true;
            todo.push({nx, ny});
        }
    }
    return in;
}

struct FillCase {
    const char* name;
    std::function<void()> draw; // the picture the fill meets
    int style, colour;
    int x, y, border;
    int expected_area; // -1: whatever the reference finds
};

void draw_diamond() {
    pc::setcolor(pc::WHITE);
    pc::line(320, 100, 420, 200);
    pc::line(420, 200, 320, 300);
    pc::line(320, 300, 220, 200);
    pc::line(220, 200, 320, 100);
}

// A square spiral wall winding inwards, its corridor two pixels wide.
void draw_spiral() {
    pc::setcolor(pc::LIGHTGREEN);
    const int l = 100, t = 60, r = 540, b = 420, s = 3;
    int x = l, y = t;
    auto to = [&](int nx, int ny) {
        pc::line(x, y, nx, ny);
        x = nx;
        y = ny;
    };
    for (int k = 0; (r - l) - 2 * k * s > 2 * s && (b - t) - 2 * k * s > 2 * s; ++k) {
        to(r - k * s, t + k * s);
        to(r - k * s, b - k * s);
        to(l + k * s, b - k * s);
        to(l + k * s, t + (k + 1) * s);
    }
}

// Teeth one pixel apart from the top, joined only along the bottom row.
void draw_comb() {
    pc::setcolor(pc::YELLOW);
    for (int x = 1; x < pc::kScreenWidth; x += 2)
        pc::line(x, 0, x, pc::kScreenHeight - 2);
}

void draw_title_ellipse() {
    pc::setfillstyle(pc::LTBKSLASH_FILL, pc::DARKGRAY);
    pc::floodfill(258, 216, pc::DARKGRAY);
    pc::setcolor(pc::RED);
    pc::ellipse(320, 236, 0, 360, 309, 150);
}

void draw_finish_circle() {
    pc::setfillstyle(pc::WIDE_DOT_FILL, pc::BROWN);
    pc::bar(0, 0, 639, 479);
    pc::setcolor(pc::DARKGRAY);
    pc::circle(68, 125, 44);
}

void draw_hatch_grid() {
    pc::setfillstyle(pc::HATCH_FILL, pc::DARKGRAY);
    pc::bar(0, 0, 639, 479);
}

void nothing() {}

const FillCase kCases[] = {
    {"EmptyScreenFillEqualsBorder", nothing, pc::LTBKSLASH_FILL, pc::DARKGRAY, 258, 216,
     pc::DARKGRAY, 307200},
    {"SolidFillEqualsBorder", nothing, pc::SOLID_FILL, pc::BROWN, 0, 0, pc::BROWN, 307200},
    {"DiagonalOutlineHolds", draw_diamond, pc::SOLID_FILL, pc::RED, 320, 200, pc::WHITE, -1},
    {"DiagonalOutlineOutside", draw_diamond, pc::SOLID_FILL, pc::RED, 5, 5, pc::WHITE, -1},
    {"CircleHolds", draw_finish_circle, pc::BKSLASH_FILL, pc::DARKGRAY, 62, 133, pc::DARKGRAY, -1},
    {"TitleEllipseHolds", draw_title_ellipse, pc::LTSLASH_FILL, pc::RED, 358, 242, pc::RED, -1},
    {"SeedOnBorder", draw_diamond, pc::SOLID_FILL, pc::RED, 320, 100, pc::WHITE, 0},
    {"SeedLeftOfScreen", nothing, pc::SOLID_FILL, pc::RED, -1, 10, pc::WHITE, 0},
    {"SeedBelowScreen", nothing, pc::SOLID_FILL, pc::RED, 10, 480, pc::WHITE, 0},
    {"SeedRightOfScreen", nothing, pc::SOLID_FILL, pc::RED, 640, 0, pc::WHITE, 0},
    {"SpiralCorridor", draw_spiral, pc::INTERLEAVE_FILL, pc::BLUE, 101, 61, pc::LIGHTGREEN, -1},
    {"CombTeeth", draw_comb, pc::SOLID_FILL, pc::CYAN, 0, 0, pc::YELLOW, 320 * 479 + 640},
    {"HatchCellOnly", draw_hatch_grid, pc::SOLID_FILL, pc::WHITE, 20, 20, pc::DARKGRAY, 49},
};

void PrintTo(const FillCase& c, std::ostream* os) {
    *os << c.name;
}

class FloodFill : public Canvas, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FloodFill, PaintsExactlyTheRegionInItsPattern) {
    const FillCase& c = GetParam();
    c.draw();
    const Pixels before = pc::screen().pixels;
    pc::setfillstyle(c.style, c.colour);
    pc::floodfill(c.x, c.y, c.border);

    const std::vector<bool> region = reference_region(before, c.x, c.y, c.border);
    const pc::Pattern& pattern = pc::fill_pattern(c.style);
    int area = 0, wrong = 0;
    for (int y = 0; y < pc::kScreenHeight; ++y) {
        for (int x = 0; x < pc::kScreenWidth; ++x) {
            const bool inside = region[index(x, y)];
            area += inside;
            const int want =
                inside ? (pc::pattern_bit(pattern, x, y) ? c.colour : 0) : before[index(x, y)];
            if (pc::screen().at(x, y) != want && wrong++ < 5)
                ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << int(pc::screen().at(x, y))
                              << ", expected " << want << (inside ? " (inside)" : " (outside)");
        }
    }
    EXPECT_EQ(wrong, 0);
    if (c.expected_area >= 0) {
        EXPECT_EQ(area, c.expected_area);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FloodFill, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The reference search alone would agree with a fill that never leaves
// the seed's row; these regions must be large to mean anything.
TEST_F(Canvas, OutlinedRegionsAreNeitherEmptyNorTheWholeScreen) {
    draw_title_ellipse();
    const auto inside = reference_region(pc::screen().pixels, 358, 242, pc::RED);
    const int area = static_cast<int>(std::count(inside.begin(), inside.end(), true));
    EXPECT_GT(area, 140000); // pi * 308 * 149 is about 144,000
    EXPECT_LT(area, 150000);
}

// A runner that keeps many games waiting trims the fill's buffers at each
// key wait; the next large fill grows them again and paints the same.
TEST_F(Canvas, AFillAfterTheBuffersWereTrimmedPaintsTheSame) {
    draw_comb(); // some 150,000 spans: more than the trimmed buffers keep
    const Pixels before = pc::screen().pixels;
    pc::setfillstyle(pc::SOLID_FILL, pc::CYAN);
    pc::floodfill(0, 0, pc::YELLOW);
    const Pixels once = pc::screen().pixels;
    ASSERT_NE(once, before);
    pc::trim_memory();
    pc::screen().pixels = before;
    pc::floodfill(0, 0, pc::YELLOW);
    EXPECT_EQ(pc::screen().pixels, once);
}

} // namespace
} // namespace gfx_test
