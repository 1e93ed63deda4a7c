// A seam for tests only: the game never calls it.
#pragma once

#include <cstddef>

namespace pc::fonts {

// Makes triplex_font() (font 1) or small_font() (font 2) the font these
// bytes parse as (nullptr where they are malformed) instead of the built-in
// one, so a test can see what malformed data does. data == nullptr restores
// the built-in font.
void replace_stroke_data_for_testing(int font, const char* data, std::size_t size);

} // namespace pc::fonts
