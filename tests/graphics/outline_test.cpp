// Lines, circles and ellipses: exact extents, one pixel thin, and closed
// well enough that a side-stepping fill from the centre stays inside.
#include <cmath>

#include "tests/graphics/canvas.h"

namespace gfx_test {
namespace {

// Every 8-neighbourhood ring of a closed curve: the curve is one piece, has
// no 2 x 2 block, and a fill from (cx, cy) bounded by it stays inside.
void expect_closed_outline(const PixelSet& outline, int cx, int cy, const Extent& bounds) {
    EXPECT_TRUE(eight_connected(outline));
    EXPECT_FALSE(has_block(outline));
    if (outline.count({cx, cy})) return; // too small to have an inside
    pc::setfillstyle(pc::SOLID_FILL, pc::LIGHTRED);
    pc::floodfill(cx, cy, pc::screen().at(outline.begin()->first, outline.begin()->second));
    const Extent filled = extent_of(pixels_of(pc::LIGHTRED));
    EXPECT_GT(filled.left, bounds.left);
    EXPECT_LT(filled.right, bounds.right);
    EXPECT_GT(filled.top, bounds.top);
    EXPECT_LT(filled.bottom, bounds.bottom);
}

TEST_F(Canvas, CircleOfRadiusSevenIsClosedAndExact) {
    pc::setcolor(pc::BLACK);
    pc::setfillstyle(pc::SOLID_FILL, pc::WHITE);
    pc::bar(0, 0, 639, 479);
    pc::circle(100, 50, 7);
    const PixelSet outline = pixels_of(pc::BLACK);
    EXPECT_EQ(extent_of(outline), (Extent{93, 43, 107, 57}));
    expect_closed_outline(outline, 100, 50, {93, 43, 107, 57});
}

TEST_F(Canvas, CirclesOfEveryRadiusAreClosedAndExact) {
    for (int r = 0; r <= 60; ++r) {
        SCOPED_TRACE(r);
        pc::reset_platform();
        int d = 0, m = 0;
        pc::initgraph(&d, &m, "");
        pc::setcolor(pc::GREEN);
        pc::circle(320, 240, r);
        const PixelSet outline = pixels_of(pc::GREEN);
        const Extent bounds{320 - r, 240 - r, 320 + r, 240 + r};
        EXPECT_EQ(extent_of(outline), bounds);
        for (auto [x, y] : outline) // the circle's own symmetry
            EXPECT_TRUE(outline.count({640 - x, y}) && outline.count({x, 480 - y}) &&
                        outline.count({320 + (y - 240), 240 + (x - 320)}));
        expect_closed_outline(outline, 320, 240, bounds);
    }
}

TEST_F(Canvas, TitleEllipseSpansItsRadiiAndIsClosed) {
    pc::setcolor(pc::RED);
    pc::ellipse(320, 236, 0, 360, 309, 150);
    const PixelSet outline = pixels_of(pc::RED);
    EXPECT_EQ(extent_of(outline), (Extent{11, 86, 629, 386}));
    expect_closed_outline(outline, 358, 242, {11, 86, 629, 386});
}

// Flat and tall ellipses are where simple midpoint walks break up.
TEST_F(Canvas, EllipsesOfManyShapesAreClosedExactAndNearTheCurve) {
    const int radii[] = {0, 1, 2, 3, 5, 8, 13, 21, 40, 77, 150, 239};
    for (int rx : radii) {
        for (int ry : radii) {
            SCOPED_TRACE(testing::Message() << "rx " << rx << " ry " << ry);
            pc::reset_platform();
            int d = 0, m = 0;
            pc::initgraph(&d, &m, "");
            pc::setcolor(pc::CYAN);
            pc::ellipse(320, 240, 0, 360, rx, ry);
            const PixelSet outline = pixels_of(pc::CYAN);
            const Extent bounds{320 - rx, 240 - ry, 320 + rx, 240 + ry};
            EXPECT_EQ(extent_of(outline), bounds);
            if (rx == 0 || ry == 0) {
                EXPECT_EQ(outline.size(), static_cast<size_t>(2 * (rx + ry) + 1));
                continue;
            }
            for (auto [x, y] : outline) {
                // Within about half a pixel of the true curve (to first order).
                const double dx = x - 320, dy = y - 240, a = rx, b = ry;
                const double f = dx * dx / (a * a) + dy * dy / (b * b) - 1;
                const double grad = 2 * std::hypot(dx / (a * a), dy / (b * b));
                EXPECT_LT(std::abs(f) / grad, 0.55) << "pixel " << x << "," << y;
            }
            expect_closed_outline(outline, 320, 240, bounds);
        }
    }
}

TEST_F(Canvas, EllipseArcsKeepTheirAngles) {
    struct Arc {
        int start, end;
        bool (*holds)(int dx, int dy); // dy upwards
    };
    const Arc arcs[] = {
        {0, 90, [](int dx, int dy) { return dx >= 0 && dy >= 0; }},
        {90, 180, [](int dx, int dy) { return dx <= 0 && dy >= 0; }},
        {180, 360, [](int, int dy) { return dy <= 0; }},
        {270, 90, [](int dx, int) { return dx >= 0; }},
        {-90, 90, [](int dx, int) { return dx >= 0; }},
    };
    for (const Arc& arc : arcs) {
        SCOPED_TRACE(testing::Message() << arc.start << ".." << arc.end);
        pc::reset_platform();
        int d = 0, m = 0;
        pc::initgraph(&d, &m, "");
        pc::setcolor(pc::YELLOW);
        pc::ellipse(320, 240, arc.start, arc.end, 60, 30);
        const PixelSet drawn = pixels_of(pc::YELLOW);
        EXPECT_TRUE(eight_connected(drawn));
        pc::setcolor(pc::WHITE);
        pc::ellipse(320, 240, 0, 360, 60, 30);
        PixelSet full_in_arc;
        for (auto [x, y] : pixels_of(pc::WHITE))
            if (arc.holds(x - 320, 240 - y)) full_in_arc.insert({x, y});
        EXPECT_EQ(drawn, full_in_arc);
    }
}

struct LineCase {
    int x1, y1, x2, y2;
};

const LineCase kLines[] = {
    {10, 10, 90, 10}, {10, 10, 10, 90}, {10, 10, 90, 90}, {90, 10, 10, 90}, {10, 10, 95, 37},
    {10, 10, 37, 95}, {95, 37, 10, 10}, {50, 50, 50, 50}, {563, 0, 562, 0}, {110, 310, 219, 241},
};

// The line on a fresh black screen.
void draw_alone_in_white(const LineCase& l) {
    pc::reset_platform();
    int d = 0, m = 0;
    pc::initgraph(&d, &m, "");
    pc::setcolor(pc::WHITE);
    pc::line(l.x1, l.y1, l.x2, l.y2);
}

TEST_F(Canvas, LinesJoinTheirEndsWithOnePixelPerStep) {
    for (const LineCase& l : kLines) {
        SCOPED_TRACE(testing::Message() << l.x1 << "," << l.y1 << " - " << l.x2 << "," << l.y2);
        draw_alone_in_white(l);
        const PixelSet drawn = pixels_of(pc::WHITE);
        EXPECT_TRUE(drawn.count({l.x1, l.y1}) && drawn.count({l.x2, l.y2}));
        const int steps = std::max(std::abs(l.x2 - l.x1), std::abs(l.y2 - l.y1));
        EXPECT_EQ(static_cast<int>(drawn.size()), steps + 1);
        EXPECT_TRUE(eight_connected(drawn));
        EXPECT_EQ(extent_of(drawn), (Extent{std::min(l.x1, l.x2), std::min(l.y1, l.y2),
                                            std::max(l.x1, l.x2), std::max(l.y1, l.y2)}));
    }
}

// A line that leaves the screen keeps the pixels it has where it is on it:
// the same line drawn 300 pixels further right, then moved back, agrees.
TEST_F(Canvas, LinesOffTheScreenAreClippedPixelByPixel) {
    const LineCase cases[] = {{-200, -30, 250, 470}, {-40, 479, 260, -1000}, {-1, 0, -1, 479}};
    for (const LineCase& l : cases) {
        SCOPED_TRACE(testing::Message() << l.x1 << "," << l.y1 << " - " << l.x2 << "," << l.y2);
        draw_alone_in_white(l);
        const PixelSet clipped = pixels_of(pc::WHITE);
        pc::setcolor(pc::BLACK);
        pc::line(l.x1, l.y1, l.x2, l.y2);
        pc::setcolor(pc::RED);
        pc::line(l.x1 + 300, l.y1, l.x2 + 300, l.y2);
        PixelSet moved_back;
        for (auto [x, y] : pixels_of(pc::RED))
            if (x >= 300) moved_back.insert({x - 300, y});
        EXPECT_EQ(clipped, moved_back);
    }
}

TEST_F(Canvas, PutpixelSetsOnePixelAndIgnoresTheOffScreen) {
    pc::putpixel(639, 479, pc::YELLOW);
    pc::putpixel(-1, 0, pc::YELLOW);
    pc::putpixel(640, 479, pc::YELLOW);
    pc::putpixel(0, 480, pc::YELLOW);
    EXPECT_EQ(pixels_of(pc::YELLOW), (PixelSet{{639, 479}}));
}

} // namespace
} // namespace gfx_test
