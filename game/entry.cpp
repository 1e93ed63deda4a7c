// The program: the game, ended as by q when the window is closed or the
// process is interrupted.
#include "game/game.h"
#include "platform/pc.h"

int main() {
    pc::on_quit(quill::bye);
    quill::main();
}
