// The record parser on arbitrary bytes, as text, as a link and as a shared
// text: it refuses with a reason or reads a record that passes the rules and
// writes back the same bytes; it never crashes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/record/record.h"

namespace {

// The text as the writer writes it: a text read with CR LF line ends has a
// line feed alone for each.
std::string with_line_feeds(std::string_view bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) text += bytes[i];
    return text;
}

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
    if (text.record && pc::record_text(*text.record) != with_line_feeds(bytes)) std::abort();
    check(pc::parse_record_link(bytes));
    check(pc::parse_shared_record(bytes));
    return 0;
}
