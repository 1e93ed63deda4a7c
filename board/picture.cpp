#include "board/board.h"

namespace quill {

// The board picture.
void drsc() {
    vx = 0;
    vy = 0;
}

}  // namespace quill
