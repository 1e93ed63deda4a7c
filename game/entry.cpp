// The program: the game, ended as by q when the window is closed or the
// process is interrupted. The platform reads the command line first.
#include "game/game.h"
#include "platform/pc.h"

int main(int argc, char** argv) {
    pc::start(argc, argv);
    pc::on_quit(quill::bye);
    quill::main();
}
