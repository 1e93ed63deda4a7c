// The seed fill. The region is found first on the untouched screen, as the
// spans of each row that the seed reaches by side steps without meeting the
// border colour, and only then painted; so what the fill paints can never
// stop it, whatever its colour or pattern.
#include <algorithm>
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
// A span whose neighbour rows are still to be searched, and the span of
// the row it was found from (y -1 for the seed's own).
struct Pending {
    Span span, parent;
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
        const int first = y * kScreenWidth + left, last = y * kScreenWidth + right;
        const std::uint64_t head = ~std::uint64_t{0} << (first & 63);
        const std::uint64_t tail = ~std::uint64_t{0} >> (63 - (last & 63));
        if (first >> 6 == last >> 6) {
            words_[first >> 6] |= head & tail;
            return;
        }
        words_[first >> 6] |= head;
        for (int w = (first >> 6) + 1; w < last >> 6; ++w) {
            words_[w] = ~std::uint64_t{0};
        }
        words_[last >> 6] |= tail;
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
        take_span(y, x, x, Span{-1, 1, 0});
        while (!stack_.empty()) {
            Pending p = stack_.back();
            stack_.pop_back();
            search_around(p.span, p.parent);
        }
        return spans_;
    }

    // Buffers up to this size stay; larger ones (after the title's hatch,
    // say) give their memory back.
    void trim() {
        constexpr std::size_t kKeptBytes = 64 * 1024;
        if (spans_.capacity() * sizeof(Span) > kKeptBytes) std::vector<Span>().swap(spans_);
        if (stack_.capacity() * sizeof(Pending) > kKeptBytes) std::vector<Pending>().swap(stack_);
    }

  private:
    const std::uint8_t* row(int y) const { return screen_->pixels.data() + y * kScreenWidth; }

    // Takes the whole run of non-border pixels that starts at x; it reaches
    // further left only when x is where the search began. Returns the pixel
    // after the run.
    int take_span(int y, int x, int search_left, const Span& parent) {
        const std::uint8_t* r = row(y);
        int left = x;
        if (x == search_left) {
            while (left > 0 && r[left - 1] != border_) {
                --left;
            }
        }
        int right = next_border(r, x, kScreenWidth) - 1;
        visited_.mark(y, left, right);
        spans_.push_back({y, left, right});
        stack_.push_back({{y, left, right}, parent});
        return right + 1;
    }

    // The rows above and below; in the row it came from, the parent span's
    // own pixels are already taken and are skipped.
    void search_around(const Span& s, const Span& parent) {
        for (int y : {s.y - 1, s.y + 1}) {
            if (y < 0 || y >= kScreenHeight) {
                continue;
            }
            if (y == parent.y) {
                search_row(y, s.left, std::min(s.right, parent.left - 1), s);
                search_row(y, std::max(s.left, parent.right + 1), s.right, s);
            } else {
                search_row(y, s.left, s.right, s);
            }
        }
    }

    // Takes every run of row y that touches left..right and is not taken yet.
    void search_row(int y, int left, int right, const Span& parent) {
        const std::uint8_t* r = row(y);
        int x = left;
        while (x <= right) {
            if (r[x] == border_) {
                ++x;
            } else if (visited_.test(x, y)) {
                x = next_border(r, x, right + 1);
            } else {
                x = take_span(y, x, left, parent);
            }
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
    std::vector<Pending> stack_;
};

// Keeps its buffers from one fill to the next.
RegionFinder& finder() {
    static RegionFinder the_finder;
    return the_finder;
}

} // namespace

void trim_graphics_memory() {
    finder().trim();
}

void floodfill(int x, int y, int border) {
    require_graphics();
    Screen& s = screen();
    const auto border_colour = static_cast<std::uint8_t>(border & 15);
    if (!Screen::inside(x, y) || s.at(x, y) == border_colour) {
        return;
    }
    const Brush brush(fill_pattern(gstate().fill_style), gstate().fill_colour);
    for (const Span& span : finder().find(s, x, y, border_colour)) {
        brush.paint(s, span.y, span.left, span.right);
    }
}

} // namespace pc
