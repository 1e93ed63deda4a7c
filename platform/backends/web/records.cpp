// Records in the page: it says which record to play (a game to resume, a
// shared link to watch) and keeps the journal in the site's own storage;
// the program parses, checks and writes every record itself.
#include <cstdlib>
#include <string>

#include "platform/backend.h"
#include "platform/backends/web/page.h"
#include "platform/record/record.h"

namespace pc::backend {
namespace {

// The page keeps both forms: the text to resume, the link to share.
void keep(const Record& record, bool finished) {
    const std::string text = record_text(record);
    const std::string link = record_link(record);
    web_keep_journal(text.data(), static_cast<int>(text.size()), link.data(),
                     static_cast<int>(link.size()), finished ? 1 : 0);
}

void refused(const std::string& message) {
    web_record_refused(message.data(), static_cast<int>(message.size()));
}

} // namespace

void start(int, char**) {
    int mode = 0;
    std::string text(static_cast<std::size_t>(web_record_to_play(&mode)), '\0');
    web_record_text(text.data(), static_cast<int>(text.size()));
    if (mode == 2) {
        const ParsedRecord p = parse_record_link(text);
        if (p.record) return pc::watch(*p.record);
        refuse_record(p.message);
    }
    pc::start_journal();
    if (mode == 1) {
        const ParsedRecord p = parse_record(text);
        if (p.record) return pc::fast_forward(*p.record);
        refuse_record(p.message);
    }
}

void keep_journal(const Record& record) {
    keep(record, false);
}

void finish_journal(const Record& record) {
    keep(record, true);
}

// Whether the record could not be read or parts from the game, the page
// says why at once, drops it and starts a new game once this program has
// unwound.
void refuse_record(const std::string& why) {
    refused(why);
    std::exit(0);
}

} // namespace pc::backend
