// snapshots DIR: writes the game's pictures as PNG files into DIR, each
// drawn by a headless run (replay/pictures.h says where each one is shown):
// title.png, instructions.png, board.png and midgame.png.
// snapshots --sheets DIR: writes the sheets of every fill pattern and every
// glyph, fill_patterns.png and glyphs.png.
// The picture tests compare docs/*.png and tests/screens/golden/*.png with
// what the code draws; after a deliberate change, `snapshots docs` and
// `snapshots --sheets tests/screens/golden` re-bless them.
#include <cstdio>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/backends/headless/headless.h"
#include "replay/pictures.h"

int main(int argc, char** argv) {
    const bool sheets = argc == 3 && std::string(argv[1]) == "--sheets";
    if (argc != 2 && !sheets) {
        std::fprintf(stderr, "usage: snapshots DIR | snapshots --sheets DIR\n");
        return 2;
    }
    const std::string dir = argv[argc - 1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const auto& pictures = sheets ? std::span<const replay::Picture>(replay::kSheets)
                                  : std::span<const replay::Picture>(replay::kGamePictures);
    for (replay::Picture picture : pictures) {
        const std::string path = dir + "/" + replay::name(picture) + ".png";
        try {
            if (!pc::headless::write_png(replay::draw(picture), path)) {
                std::fprintf(stderr, "snapshots: cannot write %s\n", path.c_str());
                return 1;
            }
        } catch (const std::logic_error& e) {
            std::fprintf(stderr, "snapshots: %s\n", e.what());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
