// The page's half of the seam, as the web backend calls it: every call from
// the program into the page (web/seam.mjs, the object the page hands the
// program as Module.quill) is declared here and defined in page.cpp, the
// one file with EM_JS in it. Each is named web_ and the method it calls.
#pragma once

#include <emscripten/em_macros.h>

#include <cstddef>
#include <cstdint>

extern "C" {

// ---- display: the canvas --------------------------------------------------------
int web_open_display(); // 1: a 2D canvas is there; 0: none
void web_close_display();
void web_present(const std::uint8_t* rgba, int width, int height); // RGBA bytes

// ---- input ------------------------------------------------------------------------
// Sleeps (ASYNCIFY) until the page's clock reaches deadline_ms (infinity: a
// key wait) or the page wakes it: a key, the tab shown or hidden.
// (EM_ASYNC_JS imports it under its own name.)
void web_wait(double deadline_ms) EM_IMPORT(__asyncjs__web_wait);
// The next code of the key the page handed over at this key wait; -1: none.
int web_take_key();
// Whether the page asked the program to stop (the Stop of a game watched
// again); asking once.
int web_stop_requested();
// A key wait begins: kind is its name (game/key_waits.h), length bytes;
// prompt (null: none) is what the opening screens ask, prompt_length bytes;
// message the game's last message, message_length bytes.
void web_key_wait(const char* kind, int length, int player, double number, const char* prompt,
                  int prompt_length, const char* message, int message_length);

// ---- speaker: the page's Web Audio --------------------------------------------------
// The audio clock in seconds; negative while there is no audio.
double web_speaker_clock();
// Seconds from the audio clock to where a change set now surely still
// sounds exactly (the audio running).
double web_speaker_lead();
// At `at` seconds on that clock, a pitch in hertz (0: silence); the audio
// may rest from rest_at seconds (negative: not while this sounds). first: it
// begins a sequence (the page may set it as early as its audio allows, and
// the silence before it takes up any lag).
void web_speaker_change(double at, double hz, double rest_at, int first);

// ---- clocks, standard output, the end -------------------------------------------------
double web_monotonic_ms(); // the page's game clock: stands still while hidden
double web_wall_ms();      // Date.now()
void web_write(const char* bytes, std::size_t count);
void web_end(int status); // called just before the program unwinds with exit

// ---- records: the journal, resume and watching again --------------------------------
// What the page asks the program to play before its game: 0 a new game, 1
// resume a record (its text), 2 watch one (a link's part after #replay=);
// gives the length of that text in UTF-8 bytes, which web_record_text then
// copies: every character as it is, for the parser to judge.
int web_record_to_play(int* mode);
void web_record_text(char* buffer, int length);
// The journal of the game in play, as the record's text and its link form,
// each `length` bytes; finished: the game ended by q or its win.
void web_keep_journal(const char* text, int text_length, const char* link, int link_length,
                      int finished);
// The record to play was refused (message, length bytes); the program then
// ends and the page starts a new game.
void web_record_refused(const char* message, int length);
}
