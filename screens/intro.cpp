#include "screens/screens.h"

namespace quill {

// Title screen: drawn with the pictures.
void intro() {}

}  // namespace quill
