// Helpers for the graphics tests: a freshly opened screen and ways to look
// at the pixels on it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "platform/backend.h"
#include "platform/graphics/screen.h"
#include "platform/graphics/state.h"
#include "platform/pc.h"

namespace gfx_test {

using Pixel = std::pair<int, int>; // x, y
using PixelSet = std::set<Pixel>;

// Every test starts on a screen that initgraph has just opened.
class Canvas : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::reset_platform();
        int driver = 0, mode = 0;
        pc::initgraph(&driver, &mode, "");
        ASSERT_TRUE(pc::gstate().open);
    }
    void TearDown() override { pc::reset_platform(); }
};

inline PixelSet pixels_of(int colour) {
    PixelSet out;
    for (int y = 0; y < pc::kScreenHeight; ++y)
        for (int x = 0; x < pc::kScreenWidth; ++x)
            if (pc::screen().at(x, y) == colour) out.insert({x, y});
    return out;
}

inline int count_of(int colour) {
    return static_cast<int>(pixels_of(colour).size());
}

// Whether the pixels form one piece when corners count as touching.
inline bool eight_connected(const PixelSet& set) {
    if (set.empty()) return false;
    PixelSet seen{*set.begin()};
    std::vector<Pixel> todo{*set.begin()};
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                Pixel n{x + dx, y + dy};
                if (set.count(n) && seen.insert(n).second) todo.push_back(n);
            }
    }
    return seen.size() == set.size();
}

// A one-pixel outline never holds a full 2 x 2 block.
inline bool has_block(const PixelSet& set) {
    for (auto [x, y] : set)
        if (set.count({x + 1, y}) && set.count({x, y + 1}) && set.count({x + 1, y + 1}))
            return true;
    return false;
}

struct Extent {
    int left, top, right, bottom;
    bool operator==(const Extent&) const = default;
};

inline Extent extent_of(const PixelSet& set) {
    Extent e{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
    for (auto [x, y] : set) {
        e.left = std::min(e.left, x);
        e.right = std::max(e.right, x);
        e.top = std::min(e.top, y);
        e.bottom = std::max(e.bottom, y);
    }
    return e;
}

inline std::ostream& operator<<(std::ostream& os, const Extent& e) {
    return os << "x " << e.left << ".." << e.right << ", y " << e.top << ".." << e.bottom;
}

} // namespace gfx_test
