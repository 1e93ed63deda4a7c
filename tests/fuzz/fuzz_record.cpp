// The record parser on arbitrary bytes, as text and as a link: it refuses
// with a reason or reads a record that passes the rules and writes back the
// same bytes; it never crashes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "replay/record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const bool link : {false, true}) {
        const replay::ParsedRecord p =
            link ? replay::parse_record_link(bytes) : replay::parse_record(bytes);
        if ((p.record.has_value()) == (p.refusal != replay::Refusal::none)) std::abort();
        if (!p.record) {
            if (p.message.empty()) std::abort();
            continue;
        }
        if (!replay::record_fault(*p.record).empty()) std::abort();
        // The text form is canonical: what was read writes back byte for byte.
        if (!link && replay::record_text(*p.record) != bytes) std::abort();
        const replay::ParsedRecord again =
            replay::parse_record_link(replay::record_link(*p.record));
        if (!again.record || *again.record != *p.record) std::abort();
    }
    return 0;
}
