// Records without storage: the journal is kept in the run's result, and a
// refused record ends the run with the reason.
#include <string>

#include "platform/backend.h"
#include "platform/backends/headless/session.h"
#include "platform/record/record.h"

namespace pc::backend {

using headless::session;

void start(int, char**) {} // a headless run is configured by its script

void keep_journal(const Record& record) {
    session().result.journal = record_text(record);
}

void finish_journal(const Record& record) {
    session().result.journal = record_text(record);
    session().result.journal_finished = true;
}

void refuse_record(const std::string& why) {
    throw headless::Refused{why};
}

} // namespace pc::backend
