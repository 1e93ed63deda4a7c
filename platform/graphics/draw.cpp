// Bars, lines, circles, ellipses and single pixels. Outlines are one pixel
// wide and 8-connected: each pixel touches the next by a side or a corner,
// which is what lets a side-stepping flood fill stay inside them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/graphics/patterns.h"
#include "platform/graphics/screen.h"
#include "platform/graphics/state.h"

namespace pc {

namespace {

void plot(int x, int y, int colour) {
    if (Screen::inside(x, y)) {
        screen().set(x, y, colour);
    }
}

void plot4(int cx, int cy, int dx, int dy, int colour) {
    plot(cx + dx, cy - dy, colour);
    plot(cx - dx, cy - dy, colour);
    plot(cx + dx, cy + dy, colour);
    plot(cx - dx, cy + dy, colour);
}

// How far the point (x, y) lies from the ellipse b²x² + a²y² = a²b², to
// first order: the curve's equation over the length of its gradient, so
// that flat and tall ellipses are judged alike.
double distance_to_ellipse(std::int64_t x, std::int64_t y, std::int64_t a, std::int64_t b) {
    const double f = static_cast<double>(b * b * x * x + a * a * y * y - a * a * b * b);
    const double gradient =
        std::hypot(static_cast<double>(b * b * x), static_cast<double>(a * a * y));
    if (gradient == 0) {
        return f == 0 ? 0 : HUGE_VAL;
    }
    return std::abs(f) / gradient;
}

struct Step {
    int x, y;
};

// The next pixel of a quadrant walk towards (rx, 0): right, down or both,
// whichever lies nearest the curve; the same pixel at the end.
Step next_on_quadrant(Step at, int rx, int ry) {
    static constexpr Step kMoves[3] = {{1, -1}, {1, 0}, {0, -1}};
    Step best = at;
    double nearest = HUGE_VAL;
    for (const Step& move : kMoves) {
        const Step to{at.x + move.x, at.y + move.y};
        if (to.x > rx || to.y < 0) {
            continue;
        }
        const double d = distance_to_ellipse(to.x, to.y, rx, ry);
        if (d < nearest) {
            nearest = d;
            best = to;
        }
    }
    return best;
}

// Counter-clockwise degrees from three o'clock, screen y pointing down.
double angle_of(int dx, int dy) {
    double degrees = std::atan2(-static_cast<double>(dy), dx) * 180.0 / 3.14159265358979323846;
    return degrees < 0 ? degrees + 360.0 : degrees;
}

struct Arc {
    bool full;
    double start; // 0 <= start < 360
    double sweep; // counter-clockwise from start, 0 <= sweep < 360

    bool holds(int dx, int dy) const {
        if (full) {
            return true;
        }
        double from_start = std::fmod(angle_of(dx, dy) - start + 360.0, 360.0);
        return from_start <= sweep + 1e-9;
    }
};

Arc make_arc(int stangle, int endangle) {
    auto mod360 = [](long long a) { return static_cast<double>(((a % 360) + 360) % 360); };
    const long long sweep = static_cast<long long>(endangle) - stangle;
    if (sweep >= 360) {
        return {true, 0, 0};
    }
    return {false, mod360(stangle), mod360(sweep)};
}

void plot_arc_point(int cx, int cy, int dx, int dy, const Arc& arc, int colour) {
    const int xs[2] = {dx, -dx};
    const int ys[2] = {-dy, dy};
    for (int sx : xs) {
        for (int sy : ys) {
            if (arc.holds(sx, sy)) {
                plot(cx + sx, cy + sy, colour);
            }
        }
    }
}

} // namespace

void putpixel(int x, int y, int colour) {
    require_graphics();
    plot(x, y, colour);
}

void bar(int left, int top, int right, int bottom) {
    require_graphics();
    int x0 = std::max(std::min(left, right), 0);
    int x1 = std::min(std::max(left, right), kScreenWidth - 1);
    int y0 = std::max(std::min(top, bottom), 0);
    int y1 = std::min(std::max(top, bottom), kScreenHeight - 1);
    if (x0 > x1 || y0 > y1) {
        return;
    }
    const Brush brush(fill_pattern(gstate().fill_style), gstate().fill_colour);
    for (int y = y0; y <= y1; ++y) {
        brush.paint(screen(), y, x0, x1);
    }
}

// Bresenham's line, every pixel clipped on its own so that a line with an
// end off the screen keeps the same pixels where it is on it.
void line(int x1, int y1, int x2, int y2) {
    require_graphics();
    if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 >= kScreenWidth && x2 >= kScreenWidth) ||
        (y1 >= kScreenHeight && y2 >= kScreenHeight)) {
        return;
    }
    const int colour = gstate().colour;
    long long x = x1, y = y1;
    const long long dx = std::llabs(static_cast<long long>(x2) - x1);
    const long long dy = -std::llabs(static_cast<long long>(y2) - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    long long err = dx + dy;
    for (;;) {
        plot(static_cast<int>(x), static_cast<int>(y), colour); // x, y lie between the ends
        if (x == x2 && y == y2) {
            return;
        }
        const long long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// The midpoint circle: one octant walked, the other seven mirrored.
void circle(int x, int y, int radius) {
    require_graphics();
    if (radius < 0) {
        return;
    }
    const int colour = gstate().colour;
    int dx = radius, dy = 0;
    int err = 1 - radius;
    while (dy <= dx) {
        plot4(x, y, dx, dy, colour);
        plot4(x, y, dy, dx, colour);
        ++dy;
        if (err < 0) {
            err += 2 * dy + 1;
        } else {
            --dx;
            err += 2 * (dy - dx) + 1;
        }
    }
}

// One quadrant is walked from the top (0, ry) to the side (rx, 0), so the
// extremes are exact and the walk has no gaps even for flat ellipses. A
// pixel that only turns a corner between two diagonal neighbours is left
// out, keeping the outline one pixel thin. Arcs keep the pixels whose angle
// from the centre lies between stangle and endangle.
void ellipse(int x, int y, int stangle, int endangle, int xradius, int yradius) {
    require_graphics();
    if (xradius < 0 || yradius < 0) {
        return;
    }
    const Arc arc = make_arc(stangle, endangle);
    const int colour = gstate().colour;
    Step at{0, yradius};        // not yet plotted
    Step last{-1, yradius + 1}; // the pixel plotted before it
    for (;;) {
        const Step next = next_on_quadrant(at, xradius, yradius);
        const bool end = next.x == at.x && next.y == at.y;
        const bool corner = !end && last.x >= 0 && next.x - last.x == 1 && last.y - next.y == 1;
        if (!corner) {
            plot_arc_point(x, y, at.x, at.y, arc, colour);
            last = at;
        }
        if (end) {
            return;
        }
        at = next;
    }
}

} // namespace pc
