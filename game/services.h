// The platform services under the names the game calls them by. The
// using-declarations put them in the game's namespace, where they hide the C
// library's random, time and exit.
#pragma once

#include "platform/pc.h"

namespace quill {
using pc::bar;
using pc::circle;
using pc::closegraph;
using pc::cout;
using pc::delay;
using pc::ellipse;
using pc::exit;
using pc::floodfill;
using pc::getch;
using pc::initgraph;
using pc::key_wait;
using pc::line;
using pc::nosound;
using pc::outtextxy;
using pc::putpixel;
using pc::rand;
using pc::random;
using pc::randomize;
using pc::setcolor;
using pc::setfillstyle;
using pc::settextjustify;
using pc::settextstyle;
using pc::sound;
using pc::srand;
using pc::time;
} // namespace quill
