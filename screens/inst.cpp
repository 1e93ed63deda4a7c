#include "game/services.h"
#include "screens/screens.h"

namespace quill {

// Instructions screen: waits for any key; a two-code key is taken whole.
void inst() {
    while (getch() == 0) delay(10);
}

}  // namespace quill
