// The desktop's journals, as files under $XDG_STATE_HOME/quillmarsh
// (~/.local/state/quillmarsh): unfinished/ holds each running or interrupted
// game's record, finished/ the last 20 games that ended by q or a win. Each
// write replaces the file whole (written, synced, renamed, the folder
// synced), so a power cut leaves the record of the last key wait or the one
// before. A running game holds a lock beside its journal, so two windows
// keep two journals and --resume takes none that another window plays.
#pragma once

#include <optional>
#include <string>

#include "platform/record/record.h"

namespace pc::sdl {

// Where the journals are; "" when there is no home to put them in.
std::string state_folder();

// The newest unfinished game no other window plays, taken over by this one
// (its journal goes on in the same file); none, with why on stderr, if
// there is nothing to resume.
std::optional<pc::Record> take_last_unfinished();

// Writes the game's journal; the first write of a new game names its file.
void write_journal(const std::string& record_text);
// Moves the journal to finished/ with its final record, keeping the last 20.
void finish(const std::string& record_text);

constexpr int kFinishedKept = 20;

} // namespace pc::sdl
