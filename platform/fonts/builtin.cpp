// The fonts compiled into the program (cmake/Fonts.cmake embeds the Debian
// files), each parsed on first use.
#include <optional>
#include <string>

#include "platform/fonts/fonts.h"
#include "platform/fonts/testing.h"

namespace pc::fonts {

namespace data {
extern const std::uint8_t vga8_psf[];
extern const std::size_t vga8_psf_size;
extern const std::uint8_t vga16_psf[];
extern const std::size_t vga16_psf_size;
extern const std::uint8_t triplex_jhf[];
extern const std::size_t triplex_jhf_size;
extern const std::uint8_t small_jhf[];
extern const std::size_t small_jhf_size;
} // namespace data

// The bitmap fonts come from the build's own packages: bad data there is a
// broken build, and the FontError says so at first use.
const BitmapFont& font8x8() {
    static const BitmapFont font = parse_psf(data::vga8_psf, data::vga8_psf_size);
    return font;
}

const BitmapFont& font8x16() {
    static const BitmapFont font = parse_psf(data::vga16_psf, data::vga16_psf_size);
    return font;
}

namespace {

// A stroked font's data and, once parsed, the font (empty when malformed).
struct StrokeSlot {
    const std::uint8_t* data;
    std::size_t size;
    std::optional<std::string> replacement;
    bool parsed = false;
    std::optional<StrokeFont> font;

    const StrokeFont* get() {
        if (!parsed) {
            parsed = true;
            try {
                font = replacement ? parse_jhf(replacement->data(), replacement->size())
                                   : parse_jhf(reinterpret_cast<const char*>(data), size);
            } catch (const FontError&) {
                font.reset();
            }
        }
        return font ? &*font : nullptr;
    }
};

// Function-local, so that a font used while another file's statics are set
// up is still ready.
StrokeSlot& slot(int font) {
    static StrokeSlot triplex{data::triplex_jhf, data::triplex_jhf_size, {}, false, {}};
    static StrokeSlot small{data::small_jhf, data::small_jhf_size, {}, false, {}};
    return font == 1 ? triplex : small;
}

} // namespace

const StrokeFont* triplex_font() {
    return slot(1).get();
}
const StrokeFont* small_font() {
    return slot(2).get();
}

void replace_stroke_data_for_testing(int font, const char* data, std::size_t size) {
    if (font != 1 && font != 2) return;
    StrokeSlot& s = slot(font);
    if (data)
        s.replacement.emplace(data, size);
    else
        s.replacement.reset();
    s.parsed = false;
    s.font.reset();
}

} // namespace pc::fonts
