// The seed fill. The region is found first on the untouched screen, as the
// spans of each row that the seed reaches by side steps without meeting the
// border colour, and only then painted; so what the fill paints can never
// stop it, whatever its colour or pattern.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/graphics/patterns.h"
#include "platform/graphics/screen.h"
#include "platform/graphics/state.h"

namespace pc {

namespace {

struct Span {
    int y, left, right;
};
struct Seed {
    int x, y;
};

// One bit per pixel: set once the pixel's span has been taken.
class Visited {
  public:
    void clear() { std::memset(words_, 0, sizeof words_); }
    bool test(int x, int y) const {
        int i = y * kScreenWidth + x;
        return (words_[i >> 6] >> (i & 63)) & 1;
    }
    void mark(int y, int left, int right) {
        int i = y * kScreenWidth + left, end = y * kScreenWidth + right + 1;
        for (; i < end && (i & 63) != 0; ++i) {
            words_[i >> 6] |= std::uint64_t{1} << (i & 63);
        }
        for (; i + 64 <= end; i += 64) {
            words_[i >> 6] = ~std::uint64_t{0};
        }
        for (; i < end; ++i) {
            words_[i >> 6] |= std::uint64_t{1} << (i & 63);
        }
    }

  private:
    std::uint64_t words_[kScreenWidth * kScreenHeight / 64];
};

class RegionFinder {
  public:
    // The spans reached from (x, y), which must be on screen and not border.
    const std::vector<Span>& find(const Screen& screen, int x, int y, std::uint8_t border) {
        screen_ = &screen;
        border_ = border;
        visited_.clear();
        spans_.clear();
        stack_.clear();
        stack_.push_back({x, y});
        while (!stack_.empty()) {
            Seed seed = stack_.back();
            stack_.pop_back();
            if (!visited_.test(seed.x, seed.y)) {
                take_span(seed);
            }
        }
        return spans_;
    }

  private:
    const std::uint8_t* row(int y) const { return screen_->pixels.data() + y * kScreenWidth; }

    // Widens the seed to the whole run of non-border pixels around it.
    void take_span(Seed seed) {
        const std::uint8_t* r = row(seed.y);
        int left = seed.x;
        while (left > 0 && r[left - 1] != border_) {
            --left;
        }
        int right = next_border(r, seed.x, kScreenWidth) - 1;
        visited_.mark(seed.y, left, right);
        spans_.push_back({seed.y, left, right});
        if (seed.y > 0) {
            seed_row(seed.y - 1, left, right);
        }
        if (seed.y + 1 < kScreenHeight) {
            seed_row(seed.y + 1, left, right);
        }
    }

    // One seed for each run of non-border pixels in row y that touches
    // left..right and has not been taken yet.
    void seed_row(int y, int left, int right) {
        const std::uint8_t* r = row(y);
        int x = left;
        while (x <= right) {
            if (r[x] == border_) {
                ++x;
                continue;
            }
            if (!visited_.test(x, y)) {
                stack_.push_back({x, y});
            }
            x = next_border(r, x, right + 1);
        }
    }

    // The first border pixel in r[from, to), or to.
    int next_border(const std::uint8_t* r, int from, int to) const {
        const void* hit = std::memchr(r + from, border_, static_cast<std::size_t>(to - from));
        return hit ? static_cast<int>(static_cast<const std::uint8_t*>(hit) - r) : to;
    }

    const Screen* screen_ = nullptr;
    std::uint8_t border_ = 0;
    Visited visited_;
    std::vector<Span> spans_;
    std::vector<Seed> stack_;
};

} // namespace

void floodfill(int x, int y, int border) {
    require_graphics();
    Screen& s = screen();
    const auto border_colour = static_cast<std::uint8_t>(border & 15);
    if (!Screen::inside(x, y) || s.at(x, y) == border_colour) {
        return;
    }
    static RegionFinder finder; // keeps its buffers from one fill to the next
    const Pattern& pattern = fill_pattern(gstate().fill_style);
    for (const Span& span : finder.find(s, x, y, border_colour)) {
        paint_span(s, span.y, span.left, span.right, pattern, gstate().fill_colour);
    }
}

} // namespace pc
