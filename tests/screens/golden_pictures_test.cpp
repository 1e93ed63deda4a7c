// The pictures in docs/ are the golden pictures: each must be exactly what
// the code draws, every colour index and every palette entry, so a stale
// snapshot or a change to any fill pattern, palette entry or glyph fails
// here. After a deliberate change, look at the new pictures
// (`build/tools/snapshots /tmp/new`) and re-bless with `build/tools/snapshots docs`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pictures.h"
#include "png.h"

namespace {

using replay::Picture;

class GoldenPicture : public testing::TestWithParam<Picture> {};

TEST_P(GoldenPicture, DocsPngIsWhatTheCodeDraws) {
    const std::string path =
        std::string(QUILL_SOURCE_DIR) + "/docs/" + replay::name(GetParam()) + ".png";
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

INSTANTIATE_TEST_SUITE_P(Docs, GoldenPicture, testing::ValuesIn(replay::kPictures),
                         [](const auto& info) { return std::string(replay::name(info.param)); });

} // namespace
