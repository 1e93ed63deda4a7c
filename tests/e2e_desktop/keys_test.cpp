// Key presses and text input to PC key codes.
#include "platform/backends/sdl/keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using pc::sdl::key_codes;
using pc::sdl::text_codes;

struct KeyCase {
    const char* name;
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    Uint16 mod;
    std::vector<int> codes; // empty: left to text input
};

class KeyCodes : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyCodes, GivesThePcCodes) {
    const KeyCase& c = GetParam();
    const pc::sdl::KeyCodes k = key_codes(c.scancode, c.keycode, c.mod);
    EXPECT_EQ(std::vector<int>(k.code, k.code + k.count), c.codes);
}

const KeyCase kKeys[] = {
    {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, 0, {13}},
    {"KeypadEnter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NUM, {13}},
    {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, {27}},
    {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, {8}},
    {"ShiftTab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, {9}},
    {"F1", SDL_SCANCODE_F1, SDLK_F1, 0, {0, 59}},
    {"F10", SDL_SCANCODE_F10, SDLK_F10, 0, {0, 68}},
    {"F11", SDL_SCANCODE_F11, SDLK_F11, 0, {0, 133}},
    {"F12", SDL_SCANCODE_F12, SDLK_F12, 0, {0, 134}},
    {"Home", SDL_SCANCODE_HOME, SDLK_HOME, 0, {0, 71}},
    {"Up", SDL_SCANCODE_UP, SDLK_UP, 0, {0, 72}},
    {"PageUp", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0, {0, 73}},
    {"Left", SDL_SCANCODE_LEFT, SDLK_LEFT, 0, {0, 75}},
    {"Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0, {0, 77}},
    {"End", SDL_SCANCODE_END, SDLK_END, 0, {0, 79}},
    {"Down", SDL_SCANCODE_DOWN, SDLK_DOWN, 0, {0, 80}},
    {"PageDownLikeQ", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, {0, 81}},
    {"Insert", SDL_SCANCODE_INSERT, SDLK_INSERT, 0, {0, 82}},
    {"Delete", SDL_SCANCODE_DELETE, SDLK_DELETE, 0, {0, 83}},
    {"AltQ", SDL_SCANCODE_Q, SDLK_q, KMOD_LALT, {0, 16}},
    {"AltM", SDL_SCANCODE_M, SDLK_m, KMOD_RALT, {0, 50}},
    {"AltShiftZ", SDL_SCANCODE_Z, SDLK_z, KMOD_LALT | KMOD_LSHIFT, {0, 44}},
    // AZERTY: the key at US Q's place is A, and Alt+A gives A's scan code.
    {"AltAOnAzerty", SDL_SCANCODE_Q, SDLK_a, KMOD_LALT, {0, 30}},
    // A layout with no Latin letters falls back to the key's place.
    {"AltOnCyrillic", SDL_SCANCODE_W, 0x0446, KMOD_LALT, {0, 17}},
    {"CtrlC", SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, {3}},
    {"KeypadTwoNumLock", SDL_SCANCODE_KP_2, SDLK_KP_2, KMOD_NUM, {'2'}},
    {"KeypadThreeNoNumLock", SDL_SCANCODE_KP_3, SDLK_KP_3, 0, {'3'}},
    {"KeypadFourNoNumLock", SDL_SCANCODE_KP_4, SDLK_KP_4, 0, {'4'}},
    {"KeypadZero", SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM, {'0'}},
    {"KeypadPeriodNoNumLock", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 0, {0, 83}},
    {"KeypadPeriodNumLock", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM, {}},
    {"LetterIsText", SDL_SCANCODE_Q, SDLK_q, 0, {}},
    {"ShiftedLetterIsText", SDL_SCANCODE_Q, SDLK_q, KMOD_LSHIFT, {}},
    {"DigitIsText", SDL_SCANCODE_3, SDLK_3, 0, {}},
    {"AltGrLetterIsText", SDL_SCANCODE_Q, SDLK_q, KMOD_RALT | KMOD_MODE, {}},
    {"ShiftAlone", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, {}},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyCodes, testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowKeys, AltEnterTogglesFullScreenAndNothingElseDoes) {
    EXPECT_TRUE(pc::sdl::is_fullscreen_toggle(SDL_SCANCODE_RETURN, KMOD_LALT));
    EXPECT_TRUE(pc::sdl::is_fullscreen_toggle(SDL_SCANCODE_KP_ENTER, KMOD_RALT));
    EXPECT_FALSE(pc::sdl::is_fullscreen_toggle(SDL_SCANCODE_RETURN, 0));
    EXPECT_FALSE(pc::sdl::is_fullscreen_toggle(SDL_SCANCODE_RETURN, KMOD_LALT | KMOD_LCTRL));
    EXPECT_FALSE(pc::sdl::is_fullscreen_toggle(SDL_SCANCODE_A, KMOD_LALT));
}

struct TextCase {
    const char* utf8;
    std::vector<int> codes;
};

TEST(TextCodes, Latin1CharactersOnly) {
    const TextCase cases[] = {
        {"q", {'q'}},
        {"Q", {'Q'}},
        {"\xC3\xA9", {0xE9}},     // é
        {"\xC3\xBF", {0xFF}},     // ÿ
        {"\xC2\xA3", {0xA3}},     // £
        {"\xE2\x82\xAC", {}},     // € is not Latin-1
        {"\xF0\x9F\x98\x80", {}}, // an emoji
        {"a\xC3\xA9\xE2\x82\xAC"
         "b",
         {'a', 0xE9, 'b'}}, // several at once
        {"\xC3", {}},       // cut short
        {"\xA9z", {'z'}},   // a stray continuation byte
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(text_codes(c.utf8), c.codes) << c.utf8;
    }
}

} // namespace
