// The display: the page's canvas, painted with putImageData from the screen's
// RGBA pixels. The page itself (web/) decides how it is scaled and shown.
#include <array>
#include <cstdint>

#include "platform/backend.h"
#include "platform/backends/web/page.h"
#include "platform/graphics/screen.h"

namespace {

// One frame in the byte order of ImageData: R, G, B, A.
std::array<std::uint32_t, pc::kScreenWidth * pc::kScreenHeight> frame;

// 0xAARRGGBB as a little-endian word is B, G, R, A in memory: swap R and B.
std::uint32_t argb_to_rgba_bytes(std::uint32_t argb) {
    return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
}

} // namespace

namespace pc::backend {

bool open_display(std::string& why) {
    if (web_open_display()) return true;
    why = "this browser has no 2D canvas";
    return false;
}

void close_display() {
    web_close_display();
}

void present(const Screen& screen) {
    to_argb(screen, frame.data());
    for (std::uint32_t& pixel : frame)
        pixel = argb_to_rgba_bytes(pixel);
    web_present(reinterpret_cast<const std::uint8_t*>(frame.data()), kScreenWidth, kScreenHeight);
}

} // namespace pc::backend
