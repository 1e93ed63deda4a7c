// The board's fixed data: where each cell is and what colour each piece is.
#include "board/board.h"

namespace quill {

std::int16_t xx[50], yy[50];
std::int16_t c[6];
std::int16_t vx, vy;

namespace {

// Centres of cells 1-41. The track snakes up from the bottom-left corner in
// rows of 50-pixel cells; 41 is the Finish, 55 pixels left of 40.
// clang-format off
constexpr std::int16_t kCentre[41][2] = {
    {75, 425}, {125, 425}, {175, 425}, {225, 425}, {275, 425},     //  1- 5
    {325, 425}, {375, 425}, {425, 425}, {475, 425}, {525, 425},    //  6-10
    {525, 375},                                                    // 11
    {525, 325}, {475, 325}, {425, 325}, {375, 325}, {325, 325},    // 12-16
    {275, 325}, {225, 325}, {175, 325}, {125, 325}, {75, 325},     // 17-21
    {75, 275},                                                     // 22
    {75, 225}, {125, 225}, {175, 225}, {225, 225},                 // 23-26
    {275, 225}, {325, 225}, {375, 225}, {425, 225},                // 27-30
    {425, 175},                                                    // 31
    {425, 125}, {375, 125}, {325, 125},                            // 32-34
    {325, 75}, {275, 75}, {225, 75}, {175, 75},                    // 35-38
    {175, 125}, {125, 125}, {70, 125},                             // 39-41
};
// clang-format on

constexpr std::int16_t kColour[5] = {0, 13, 0, 11, 15}; // players 1-4

} // namespace

// Entries past 41 stay 0: a piece moved past the Finish is painted at (0,0).
void df() {
    for (int k = 1; k <= 41; k++) {
        xx[k] = kCentre[k - 1][0];
        yy[k] = kCentre[k - 1][1];
    }
    for (int k = 1; k <= 4; k++)
        c[k] = kColour[k];
}

} // namespace quill
