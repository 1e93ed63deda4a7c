// The record parser on arbitrary bytes, as text, as a link and as a shared
// text: it refuses with a reason or reads a record that passes the rules and
// writes back the same bytes; it never crashes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/record/record.h"

namespace {

void check(const pc::ParsedRecord& p) {
    if ((p.record.has_value()) == (p.refusal != pc::Refusal::none)) std::abort();
    if (!p.record) {
        if (p.message.empty()) std::abort();
        return;
    }
    if (!pc::record_fault(*p.record).empty()) std::abort();
    const pc::ParsedRecord again = pc::parse_record_link(pc::record_link(*p.record));
    if (!again.record || *again.record != *p.record) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const pc::ParsedRecord text = pc::parse_record(bytes);
    check(text);
    // The text form is canonical: what was read writes back byte for byte.
    if (text.record && pc::record_text(*text.record) != bytes) std::abort();
    check(pc::parse_record_link(bytes));
    check(pc::parse_shared_record(bytes));
    return 0;
}
