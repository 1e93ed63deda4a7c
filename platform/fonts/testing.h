// A seam for tests only: the game never calls it.
#pragma once

#include <cstddef>

namespace pc::fonts {

// Makes triplex_font() (font 1) or small_font() (font 2) parse a copy of
// these bytes instead of the compiled-in data, from its next call on, so a
// test can see what malformed data does. data == nullptr restores the
// compiled-in font.
void replace_stroke_data_for_testing(int font, const char* data, std::size_t size);

} // namespace pc::fonts
