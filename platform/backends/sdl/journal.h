// The desktop's journals, as files under $XDG_STATE_HOME/quillmarsh
// (~/.local/state/quillmarsh; a relative XDG_STATE_HOME is ignored, as the
// XDG base directories say, and with no absolute home at all there is no
// journal): unfinished/ holds each running or interrupted game's record,
// finished/ the 20 games that ended last by q or a win. Each write replaces
// the file whole (files.h), so a power cut leaves the record of the last
// key read or the one before. A running game holds a lock beside its
// journal, so two windows keep two journals and --resume takes none that
// another window plays. A write that fails is told, and the next one is
// tried as if none had: a disk full once does not end the journal.
#pragma once

#include <optional>
#include <string>

#include "platform/record/record.h"

namespace pc::sdl {

// Where the journals are; "" when there is no home to put them in.
std::string state_folder();

// The newest unfinished game no other window plays, taken over by this one
// (its journal goes on in the same file); none, with why on stderr, if
// there is nothing to resume. Each file passed over is told with its fault.
std::optional<Record> take_last_unfinished();

// This game's journal file, "" before it has one or once it is finished.
const std::string& journal_file();

// Writes the game's journal; the first write of a new game names its file.
void write_journal(const Record& record);
// Moves the journal to finished/ with its final record, keeping the 20
// games that ended last. A finished game's journal never stays in
// unfinished/, even when finished/ cannot take its record.
void finish(const Record& record);

// The journal taken by --resume does not play on this build: it is renamed
// NAME.record.refused, kept for a build that plays it, so that the next
// --resume takes the game before it. False if it could not be renamed.
bool set_aside_refused();

constexpr int kFinishedKept = 20;

} // namespace pc::sdl
