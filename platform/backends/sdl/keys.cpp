// Scancodes to PC key codes: one code for Enter, Esc, Backspace, Tab and the
// keypad's digits, 0 and the PC scan code for the rest.
#include "platform/backends/sdl/keys.h"

namespace pc::sdl {
namespace {

KeyCodes one(int code) {
    return {1, {code, 0}};
}
KeyCodes two(int scan) {
    return {2, {0, scan}};
}

// PC scan codes of the letters a-z, by the letter.
constexpr int kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The letter a key stands for in the user's layout, else at its place on
// a US keyboard; -1 for a key that is no letter.
int letter_of(SDL_Scancode scancode, SDL_Keycode keycode) {
    if (keycode >= SDLK_a && keycode <= SDLK_z) return keycode - SDLK_a;
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return scancode - SDL_SCANCODE_A;
    return -1;
}

bool alt_only(Uint16 mod) {
    return (mod & KMOD_ALT) != 0 && (mod & (KMOD_CTRL | KMOD_MODE)) == 0;
}

KeyCodes keypad(SDL_Scancode scancode, Uint16 mod) {
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return one('1' + (scancode - SDL_SCANCODE_KP_1));
    if (scancode == SDL_SCANCODE_KP_0) return one('0');
    if (scancode == SDL_SCANCODE_KP_ENTER) return one(13);
    if (scancode == SDL_SCANCODE_KP_PERIOD && (mod & KMOD_NUM) == 0) return two(83); // Del
    return {};
}

KeyCodes named(SDL_Scancode scancode) {
    switch (scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
        return one(13);
    case SDL_SCANCODE_ESCAPE:
        return one(27);
    case SDL_SCANCODE_BACKSPACE:
        return one(8);
    case SDL_SCANCODE_TAB:
        return one(9);
    case SDL_SCANCODE_F11:
        return two(133);
    case SDL_SCANCODE_F12:
        return two(134);
    case SDL_SCANCODE_HOME:
        return two(71);
    case SDL_SCANCODE_UP:
        return two(72);
    case SDL_SCANCODE_PAGEUP:
        return two(73);
    case SDL_SCANCODE_LEFT:
        return two(75);
    case SDL_SCANCODE_RIGHT:
        return two(77);
    case SDL_SCANCODE_END:
        return two(79);
    case SDL_SCANCODE_DOWN:
        return two(80);
    case SDL_SCANCODE_PAGEDOWN:
        return two(81);
    case SDL_SCANCODE_INSERT:
        return two(82);
    case SDL_SCANCODE_DELETE:
        return two(83);
    default:
        break;
    }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10)
        return two(59 + (scancode - SDL_SCANCODE_F1));
    return {};
}

} // namespace

KeyCodes key_codes(SDL_Scancode scancode, SDL_Keycode keycode, Uint16 mod) {
    if (const KeyCodes k = keypad(scancode, mod); k.count > 0) return k;
    if (const KeyCodes k = named(scancode); k.count > 0) return k;
    const int letter = letter_of(scancode, keycode);
    if (letter < 0) return {};
    if (alt_only(mod)) return two(kLetterScan[letter]);
    if ((mod & KMOD_CTRL) != 0) return one(1 + letter); // Ctrl+A is 1, as on a PC
    return {};
}

bool is_fullscreen_toggle(SDL_Scancode scancode, Uint16 mod) {
    return alt_only(mod) && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER);
}

std::vector<int> text_codes(const char* utf8) {
    std::vector<int> codes;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p != 0) {
        // Length of this character from its lead byte; stray bytes count as one.
        int length = 1;
        unsigned point = *p;
        if ((*p & 0xE0) == 0xC0)
            length = 2, point = *p & 0x1F;
        else if ((*p & 0xF0) == 0xE0)
            length = 3, point = *p & 0x0F;
        else if ((*p & 0xF8) == 0xF0)
            length = 4, point = *p & 0x07;
        else if (*p >= 0x80)
            point = 0x110000; // a continuation byte out of place
        int i = 1;
        for (; i < length && (p[i] & 0xC0) == 0x80; ++i)
            point = (point << 6) | (p[i] & 0x3F);
        if (i < length) point = 0x110000; // cut short
        if (point >= 1 && point <= 255) codes.push_back(static_cast<int>(point));
        p += i;
    }
    return codes;
}

} // namespace pc::sdl
