// The record parser on arbitrary bytes, as text and as a link: it refuses
// with a reason or reads a record that passes the rules and writes back the
// same bytes; it never crashes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/record/record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const bool link : {false, true}) {
        const pc::ParsedRecord p = link ? pc::parse_record_link(bytes) : pc::parse_record(bytes);
        if ((p.record.has_value()) == (p.refusal != pc::Refusal::none)) std::abort();
        if (!p.record) {
            if (p.message.empty()) std::abort();
            continue;
        }
        if (!pc::record_fault(*p.record).empty()) std::abort();
        // The text form is canonical: what was read writes back byte for byte.
        if (!link && pc::record_text(*p.record) != bytes) std::abort();
        const pc::ParsedRecord again = pc::parse_record_link(pc::record_link(*p.record));
        if (!again.record || *again.record != *p.record) std::abort();
    }
    return 0;
}
