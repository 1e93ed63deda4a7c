// The fonts' seam for tests (testing.h): a stroked font parsed from a test's
// bytes. Not in the web program, which is never a test and has no parser.
#include <utility>

#include "platform/fonts/builtin.h"
#include "platform/fonts/testing.h"

namespace pc::fonts {

void replace_stroke_data_for_testing(int font, const char* data, std::size_t size) {
    if (font != 1 && font != 2) return;
    if (!data) {
        restore_stroke_font(font);
        return;
    }
    std::optional<StrokeFont> parsed;
    try {
        parsed = parse_jhf(data, size);
    } catch (const FontError&) {
        // unusable: the font is none until restored
    }
    replace_stroke_font(font, std::move(parsed));
}

} // namespace pc::fonts
