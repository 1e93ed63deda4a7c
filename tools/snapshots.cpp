// snapshots DIR: writes the game's pictures as PNG files into DIR, each
// drawn by a headless run (replay/pictures.h says where each one is shown):
// title.png, instructions.png, board.png and midgame.png. The picture tests
// compare docs/*.png with what the code draws, so after a deliberate change
// to a picture, `snapshots docs` re-blesses them.
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/backends/headless/headless.h"
#include "replay/pictures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: snapshots DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (replay::Picture picture : replay::kPictures) {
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
