// The desktop's record files, read and written as records must be: only
// regular files, never through a symbolic link, read no further than the
// longest record can be, and replaced whole by a file of their own made
// beside them (never one found there) and renamed over them.
#pragma once

#include <string>

namespace pc::sdl {

// A file's text, or why it is not a record's file (each reason in words a
// player reads after the file's name: "is a directory", "cannot be read:
// Permission denied", ...). A FIFO or a device is refused before it is read,
// so nothing blocks on it.
struct FileText {
    bool read = false;
    std::string text;
    std::string fault;
    bool unreadable = false; // the file is there but cannot be read (its mode, an I/O error)
};
FileText read_record_file(const std::string& path);

// Replaces path with text: written to path.part (made afresh, only by this
// call), synced, renamed over path, the folder synced. A power cut leaves
// the old text or the new one. On failure, why says what failed.
bool replace_file(const std::string& path, const std::string& text, std::string& why);

// Syncs a folder, so that a rename or an unlink in it outlasts a power cut.
bool sync_folder(const std::string& folder);

// The lock beside a record (path.lock), held while this process plays it.
enum class Lock { taken, held_elsewhere, failed };
struct LockResult {
    Lock lock = Lock::failed;
    int fd = -1;     // the lock's descriptor when taken
    std::string why; // when failed: what failed, with the lock file's name
};
LockResult lock_beside(const std::string& path);

} // namespace pc::sdl
