#include "game/tunes.h"

#include "game/services.h"

namespace quill {

namespace {

constexpr Step kTurnChime[] = {{1000, 80}, {2000, 80}, {4000, 80}};

constexpr Step kShortcutChime[] = {
    {3600, 40}, {kRest, 30}, {3600, 40}, {kRest, 80}, {2900, 40}, {kRest, 30}, {2900, 60},
};

// Falls from 512 Hz in steps of 16.
constexpr Step kSetbackSlide[] = {
    {512, 32}, {496, 32}, {480, 32}, {464, 32}, {448, 32}, {432, 32}, {416, 32},
    {400, 32}, {384, 32}, {368, 32}, {352, 32}, {336, 32}, {320, 32}, {304, 32},
    {288, 32}, {272, 32}, {256, 32}, {240, 32}, {224, 32}, {208, 32},
};

// The 7 Hz step is below what the speaker can play: the 338 Hz before it
// goes on sounding through it.
constexpr Step kAdvanceWarble[] = {
    {557, 18}, {206, 18}, {681, 18}, {592, 18}, {955, 18}, {644, 18}, {998, 18}, {243, 18},
    {676, 18}, {295, 18}, {85, 18},  {772, 18}, {495, 18}, {881, 18}, {509, 18}, {573, 18},
    {953, 18}, {684, 18}, {338, 18}, {7, 18},   {705, 18}, {988, 18}, {774, 18}, {749, 18},
    {197, 18}, {143, 18}, {913, 18}, {784, 18}, {589, 18}, {864, 18}, {689, 18}, {287, 18},
    {93, 18},  {628, 18}, {280, 18}, {877, 18}, {161, 18}, {273, 18}, {543, 18}, {960, 18},
    {174, 18}, {157, 18}, {268, 18}, {177, 18}, {576, 18}, {498, 18}, {285, 18}, {155, 18},
    {609, 18}, {739, 18},
};

constexpr Step kWinFanfare[] = {
    {322, 18},  {3686, 18}, {3354, 18}, {2725, 18}, {3708, 18}, {1109, 18}, {2803, 18}, {2937, 18},
    {1999, 18}, {2655, 18}, {632, 18},  {920, 18},  {3786, 18}, {1459, 18}, {506, 18},  {3947, 18},
    {1225, 18}, {217, 18},  {407, 18},  {3466, 18}, {2217, 18}, {2788, 18}, {402, 18},  {2675, 18},
    {66, 18},   {1239, 18}, {3617, 18}, {2140, 18}, {1308, 18}, {1769, 18}, {3602, 18}, {1388, 18},
    {1415, 18}, {1951, 18}, {286, 18},  {3403, 18}, {3041, 18}, {721, 18},  {3691, 18}, {1974, 18},
    {510, 18},  {3569, 18}, {1612, 18}, {830, 18},  {3228, 18}, {2349, 18}, {439, 18},  {2492, 18},
    {3710, 18}, {2162, 18},
};

} // namespace

const Tune turn_chime{kTurnChime};
const Tune shortcut_chime{kShortcutChime};
const Tune setback_slide{kSetbackSlide};
const Tune advance_warble{kAdvanceWarble};
const Tune win_fanfare{kWinFanfare};

// A tone after a tone retunes the speaker with no gap between them.
void play(Tune tune) {
    for (const Step& step : tune) {
        if (step.hz == kRest)
            nosound();
        else
            sound(step.hz);
        delay(step.ms);
    }
    nosound();
}

} // namespace quill
