// Golden pictures: the game's pictures in docs/ and the sheets of every fill
// pattern and glyph in tests/screens/golden/ must be exactly what the code
// draws, every colour index and every palette entry, so a stale snapshot or
// a change to any fill pattern, palette entry or glyph fails here. After a
// deliberate change, look at the new pictures (`build/tools/snapshots /tmp/new`,
// `snapshots --sheets /tmp/new`), then re-bless with `build/tools/snapshots docs`
// and `build/tools/snapshots --sheets tests/screens/golden`.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "pictures.h"
#include "tests/graphics/indexed_png.h"

namespace {

using replay::Picture;

std::vector<Picture> all_pictures() {
    std::vector<Picture> all(std::begin(replay::kGamePictures), std::end(replay::kGamePictures));
    all.insert(all.end(), std::begin(replay::kSheets), std::end(replay::kSheets));
    return all;
}

std::string golden_path(Picture picture) {
    const bool sheet = std::find(std::begin(replay::kSheets), std::end(replay::kSheets), picture) !=
                       std::end(replay::kSheets);
    return std::string(QUILL_SOURCE_DIR) + (sheet ? "/tests/screens/golden/" : "/docs/") +
           replay::name(picture) + ".png";
}

class GoldenPicture : public testing::TestWithParam<Picture> {};

TEST_P(GoldenPicture, PngIsWhatTheCodeDraws) {
    const std::string path = golden_path(GetParam());
    const pics::IndexedPng png = pics::read_indexed_png(path);
    ASSERT_EQ(png.error, "");
    ASSERT_EQ(png.width, pics::W);
    ASSERT_EQ(png.height, pics::H);
    EXPECT_EQ(png.palette, std::vector<std::uint32_t>(pc::kPalette, pc::kPalette + 16));

    const pc::Screen drawn = replay::draw(GetParam());
    int wrong = 0;
    std::string first;
    for (int i = 0; i < pics::W * pics::H; ++i) {
        if (png.pixels[i] == drawn.pixels[i]) continue;
        if (wrong++ == 0)
            first = "(" + std::to_string(i % pics::W) + "," + std::to_string(i / pics::W) +
                    "): file " + std::to_string(png.pixels[i]) + ", drawn " +
                    std::to_string(drawn.pixels[i]);
    }
    EXPECT_EQ(wrong, 0) << "pixels differ from " << path << ", the first at " << first;
}

INSTANTIATE_TEST_SUITE_P(Pictures, GoldenPicture, testing::ValuesIn(all_pictures()),
                         [](const auto& info) { return std::string(replay::name(info.param)); });

} // namespace

namespace replay {
void PrintTo(Picture picture, std::ostream* os) {
    *os << name(picture);
}
} // namespace replay
