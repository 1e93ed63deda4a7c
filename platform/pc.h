// The PC-style services the game runs on: a 640 x 480 16-colour BGI-style
// graphics screen, the keyboard, the status-line console, the timer, the
// speaker and the random-number generator. Everything lives in namespace pc
// so that names such as random, time and exit never collide with the C
// library's; the game brings them into its own namespace (game/services.h).
#pragma once

#include <cstdint>

namespace pc {

// ---- graphics -------------------------------------------------------------

enum Colour {
    BLACK,
    BLUE,
    GREEN,
    CYAN,
    RED,
    MAGENTA,
    BROWN,
    LIGHTGRAY,
    DARKGRAY,
    LIGHTBLUE,
    LIGHTGREEN,
    LIGHTCYAN,
    LIGHTRED,
    LIGHTMAGENTA,
    YELLOW,
    WHITE
};

enum FillStyle {
    EMPTY_FILL,
    SOLID_FILL,
    LINE_FILL,
    LTSLASH_FILL,
    SLASH_FILL,
    BKSLASH_FILL,
    LTBKSLASH_FILL,
    HATCH_FILL,
    XHATCH_FILL,
    INTERLEAVE_FILL,
    WIDE_DOT_FILL,
    CLOSE_DOT_FILL
};

enum Font { DEFAULT_FONT, TRIPLEX_FONT, SMALL_FONT };

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// Opens the screen: all colour 0, drawing colour 15, solid fill in 15,
// font 0 size 1, justification left/top. *graphdriver 0 asks to detect.
// When no screen can be opened, the next graphics call reports the BGI
// error and ends the program with status 255.
void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver);
void closegraph();

void setcolor(int colour);
void setfillstyle(int pattern, int colour);
void bar(int left, int top, int right, int bottom);
void floodfill(int x, int y, int border);
void line(int x1, int y1, int x2, int y2);
void circle(int x, int y, int radius);
void ellipse(int x, int y, int stangle, int endangle, int xradius, int yradius);
void putpixel(int x, int y, int colour);
void outtextxy(int x, int y, const char* text);
void settextstyle(int font, int direction, int charsize);
void settextjustify(int horiz, int vert);

// ---- keyboard, timer, speaker ----------------------------------------------

// Next key code 0-255 from the type-ahead buffer, waiting for one; a two-code
// key gives 0 and then its PC scan code.
int getch();
// Waits ms milliseconds on the logical clock.
void delay(unsigned ms);
// Starts or retunes the speaker at 1193181 / (1193181 / f) Hz; f <= 18 changes nothing.
void sound(unsigned frequency);
void nosound();

// Names the key wait the next keys read answer: its kind (quill::KeyWait,
// game/key_waits.h) and the player it is for (0 on the opening screens).
// The game calls it where it asks for the key; the services count the waits
// and tell the backend (pc::current_key_wait in platform/backend.h).
void key_wait(int kind, int player);

// ---- chance and clock -----------------------------------------------------

int rand(); // 0-32767
void srand(unsigned seed);
int random(int num); // 0 .. num-1
void randomize();    // seeds from the low 16 bits of time()
std::int64_t time(std::int64_t* timer);

// ---- console: the status line ------------------------------------------------

// Writes to the top text row of the graphics screen and to standard output.
class Console {
  public:
    Console& operator<<(const char* text);
    Console& operator<<(int value);
};
extern Console cout;

// ---- the program's start ----------------------------------------------------------

// Hands the platform the command line before the game runs.
void start(int argc, char** argv);

// ---- ending -------------------------------------------------------------------

// Flushes the streams, closes what the platform holds and ends the program.
[[noreturn]] void exit(int status);

// A request from outside to end (window closed, SIGINT, SIGTERM) runs this
// routine at the next wait; the game registers its own ending there.
void on_quit(void (*routine)());

} // namespace pc
