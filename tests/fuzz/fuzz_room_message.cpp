// A device's message, any bytes: parsed or refused with a reason, never a
// crash; what is accepted is within its limits.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "server/message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const rooms::Parsed parsed = rooms::parse_message(text);
    if (parsed.ok == !parsed.error.empty()) __builtin_trap();
    if (parsed.ok && size > rooms::kMaxMessageBytes) __builtin_trap();
    if (const auto* key = std::get_if<rooms::Key>(&parsed.message); parsed.ok && key) {
        const auto& c = key->codes;
        const bool one = c.size() == 1 && c[0] >= 1 && c[0] <= 255;
        const bool two = c.size() == 2 && c[0] == 0 && c[1] >= 1 && c[1] <= 255;
        if (!(one || two) || key->wait < 0) __builtin_trap();
    }
    return 0;
}
