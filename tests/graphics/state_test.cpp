// Opening and closing the screen, the BGI error when it cannot open, and
// the colours a snapshot or a display gets.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "tests/graphics/canvas.h"
#include "tests/graphics/indexed_png.h"

namespace gfx_test {
namespace {

TEST_F(Canvas, InitgraphOpensABlankScreenInTheStartingState) {
    pc::setcolor(pc::RED);
    pc::setfillstyle(pc::HATCH_FILL, pc::BLUE);
    pc::settextjustify(1, 1);
    pc::bar(0, 0, 639, 479);
    pc::closegraph();
    int driver = 0, mode = 0;
    pc::initgraph(&driver, &mode, "");
    EXPECT_EQ(driver, 9); // detected: VGA
    EXPECT_EQ(mode, 2);   // its 640 x 480 16-colour mode
    EXPECT_EQ(count_of(pc::BLACK), 307200);
    EXPECT_TRUE(pc::screen().dirty);
    const pc::GraphicsState& g = pc::gstate();
    EXPECT_TRUE(g.open);
    EXPECT_FALSE(g.failed);
    EXPECT_EQ(g.colour, pc::WHITE);
    EXPECT_EQ(g.fill_style, pc::SOLID_FILL);
    EXPECT_EQ(g.fill_colour, pc::WHITE);
    EXPECT_EQ(g.font, pc::DEFAULT_FONT);
    EXPECT_EQ(g.char_size, 1);
    EXPECT_EQ(g.direction, 0);
    EXPECT_EQ(g.horiz, 0);
    EXPECT_EQ(g.vert, 2);
}

constexpr char kBgiError[] = "\nBGI Error: Graphics not initialized (use 'initgraph')\n\n";

struct Call {
    const char* name;
    std::function<void()> call;
};

const Call kCalls[] = {
    {"setcolor", [] { pc::setcolor(4); }},
    {"setfillstyle", [] { pc::setfillstyle(1, 4); }},
    {"bar", [] { pc::bar(0, 0, 9, 9); }},
    {"floodfill", [] { pc::floodfill(5, 5, 4); }},
    {"line", [] { pc::line(0, 0, 9, 9); }},
    {"circle", [] { pc::circle(50, 50, 7); }},
    {"ellipse", [] { pc::ellipse(320, 236, 0, 360, 309, 150); }},
    {"putpixel", [] { pc::putpixel(1, 1, 4); }},
    {"settextjustify", [] { pc::settextjustify(0, 0); }},
    {"settextstyle", [] { pc::settextstyle(1, 0, 3); }},
    {"outtextxy", [] { pc::outtextxy(10, 20, "Race!"); }},
};

void PrintTo(const Call& c, std::ostream* os) {
    *os << c.name;
}

class NoGraphics : public ::testing::TestWithParam<Call> {};

// When the display cannot open, initgraph returns and the next graphics
// call reports the error and ends the program with status 255.
TEST_P(NoGraphics, FirstCallAfterAFailedInitgraphEndsWithTheBgiError) {
    const auto& call = GetParam().call;
    pc::headless::Script script;
    script.display_available = false;
    bool returned = false;
    const auto result = pc::headless::run(
        [&] {
            int driver = 0, mode = 0;
            pc::initgraph(&driver, &mode, "");
            returned = true;
            call();
            ADD_FAILURE() << "the call came back";
        },
        script);
    EXPECT_TRUE(returned);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.out, kBgiError);
    EXPECT_FALSE(pc::gstate().open);
}

TEST_P(NoGraphics, CallBeforeInitgraphEndsWithTheBgiError) {
    const auto& call = GetParam().call;
    const auto result = pc::headless::run([&] { call(); }, {});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.out, kBgiError);
}

INSTANTIATE_TEST_SUITE_P(Calls, NoGraphics, ::testing::ValuesIn(kCalls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Canvas, DisplayColoursAreTheVgaPalette) {
    const std::uint32_t vga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (int c = 0; c < 16; ++c)
        pc::putpixel(c, 0, c);
    std::vector<std::uint32_t> argb(307200);
    pc::to_argb(pc::screen(), argb.data());
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(pc::kPalette[c], vga[c]);
        EXPECT_EQ(argb[c], 0xFF000000u | vga[c]) << c;
    }
    EXPECT_EQ(argb[307199], 0xFF000000u);
}

TEST_F(Canvas, SnapshotIsAnIndexedPngWithTheSixteenColours) {
    for (int c = 0; c < 16; ++c) {
        pc::setfillstyle(pc::SOLID_FILL, c);
        pc::bar(c * 40, 0, c * 40 + 39, 479);
    }
    pc::setcolor(pc::WHITE);
    pc::circle(320, 240, 100);
    const auto path = (std::filesystem::temp_directory_path() / "quill_gfx_snapshot.png").string();
    ASSERT_TRUE(pc::headless::write_png(pc::screen(), path));
    const pics::IndexedPng d = pics::read_indexed_png(path);
    std::filesystem::remove(path);
    ASSERT_EQ(d.error, ""); // read as an 8-bit palette PNG
    EXPECT_EQ(d.width, 640);
    EXPECT_EQ(d.height, 480);
    ASSERT_EQ(d.palette.size(), 16u);
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(d.palette[c], pc::kPalette[c]) << c;
    EXPECT_TRUE(std::equal(d.pixels.begin(), d.pixels.end(), pc::screen().pixels.begin()));
}

TEST_F(Canvas, SnapshotToAnUnwritablePathFails) {
    EXPECT_FALSE(pc::headless::write_png(pc::screen(), "/nonexistent-dir/x.png"));
}

} // namespace
} // namespace gfx_test
