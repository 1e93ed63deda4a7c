// The game's pictures as the player sees them, the opening sequence that
// draws them, and two sheets of what the pictures are made of (every fill
// pattern, every glyph), for the snapshots, the picture tests and benchmarks.
#pragma once

#include "platform/graphics/screen.h"

namespace replay {

enum class Picture {
    title,         // waiting at the player-count question
    instructions,  // waiting for the instructions' key
    board,         // the board as drawn, before the first turn
    midgame,       // the board in the middle of a scripted game
    fill_patterns, // a bar in each fill style, also those the game does not use
    glyphs,        // every glyph of the four fonts
};

// The game's pictures, shown in the README (docs/).
inline constexpr Picture kGamePictures[] = {Picture::title, Picture::instructions, Picture::board,
                                            Picture::midgame};
// The sheets, kept with the picture tests (tests/screens/golden/).
inline constexpr Picture kSheets[] = {Picture::fill_patterns, Picture::glyphs};

// "title", "instructions", ...: the name of its PNG file.
const char* name(Picture picture);

// The game's opening up to and including the title, the instructions or the
// board (to the board for any other picture): graphics opened, then
// the title, the board data, the instructions and the board picture in the
// game's order. The player-count question is left out (the pictures do not
// read it); the instructions still wait for a key. Runs inside run().
void opening(Picture last);

// The picture on a fresh headless screen. Throws std::logic_error if the
// program does not stop where the picture is shown.
pc::Screen draw(Picture picture);

} // namespace replay
