// The journal's files: write-and-rename for every change, a lock file held
// for as long as a window plays the game.
#include "platform/backends/sdl/journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <tuple>
#include <vector>

#include "platform/backends/sdl/files.h"

namespace pc::sdl {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoStateFolder =
    "there is no folder for journals: neither XDG_STATE_HOME nor HOME is an absolute path";

std::string journal;  // this game's file in unfinished/, "" until named
int lock_fd = -1;     // held while this window plays it
bool failing = false; // the last write failed; told when it began

void tell(const std::string& what) {
    std::fprintf(stderr, "quillmarsh: %s\n", what.c_str());
}

// Told once for a run of failures, and again when a write succeeds.
void write_failed(const std::string& why) {
    if (!failing) tell(why + "; the game goes on, its journal behind until it can be written");
    failing = true;
}

void write_succeeded() {
    if (failing) tell("the journal is written again, in " + journal);
    failing = false;
}

std::string folder(const char* name) {
    return state_folder() + "/" + name;
}

std::string name_of(const std::string& path) {
    return fs::path(path).filename().string();
}

void hold(int fd) {
    if (lock_fd >= 0) ::close(lock_fd);
    lock_fd = fd;
}

void release_lock(const std::string& path, int fd) {
    ::unlink((path + ".lock").c_str());
    if (fd >= 0) ::close(fd);
}

void unlock_journal() {
    release_lock(journal, lock_fd);
    lock_fd = -1;
}

// 20261220T142800Z-4242: when the game started and by which process, so
// names sort by age and two windows never share one.
std::string new_name() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    return std::string(stamp) + "-" + std::to_string(::getpid()) + ".record";
}

bool make_folder(const std::string& dir, std::string& why) {
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) why = "cannot make " + dir + ": " + error.message();
    return !error;
}

bool name_journal(std::string& why) {
    if (state_folder().empty()) {
        why = kNoStateFolder;
        return false;
    }
    if (!make_folder(folder("unfinished"), why)) return false;
    const std::string path = folder("unfinished") + "/" + new_name();
    const LockResult l = lock_beside(path);
    if (l.lock != Lock::taken) {
        why = l.why;
        return false;
    }
    hold(l.fd);
    journal = path;
    return true;
}

// Records, newest first by name (the time their game started).
std::vector<std::string> records_in(const std::string& dir) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error))
        if (entry.path().extension() == ".record") found.push_back(entry.path().string());
    std::sort(found.begin(), found.end(), std::greater<>());
    return found;
}

// The finished records, the game that ended last first: by the time each
// was written (the game's end), then by name.
void keep_last_finished(const std::string& dir) {
    std::vector<std::tuple<std::int64_t, std::string>> ended;
    for (const std::string& path : records_in(dir)) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        ended.emplace_back(std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec, path);
    }
    std::sort(ended.begin(), ended.end(), std::greater<>());
    for (std::size_t i = kFinishedKept; i < ended.size(); ++i)
        ::unlink(std::get<1>(ended[i]).c_str());
}

// A journal whose game is in finished/ too was left by a finish cut short
// between its two steps: that game ended, and its journal goes.
bool left_by_a_finish(const std::string& path) {
    struct stat st {};
    const std::string kept = folder("finished") + "/" + name_of(path);
    if (::lstat(kept.c_str(), &st) != 0) return false;
    const LockResult l = lock_beside(path);
    if (l.lock == Lock::failed) tell(l.why + "; " + path + ", of a game that had ended, stays");
    if (l.lock != Lock::taken) return true;
    tell(path + ": this game had ended (its record is in finished/); its journal is removed");
    ::unlink(path.c_str());
    release_lock(path, l.fd);
    return true;
}

} // namespace

std::string state_folder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return std::string(state) + "/quillmarsh";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/quillmarsh";
    return "";
}

std::optional<Record> take_last_unfinished() {
    if (state_folder().empty()) {
        tell(std::string("cannot resume: ") + kNoStateFolder + "; a new game starts");
        return std::nullopt;
    }
    for (const std::string& path : records_in(folder("unfinished"))) {
        if (left_by_a_finish(path)) continue;
        const LockResult l = lock_beside(path);
        if (l.lock == Lock::held_elsewhere) continue; // another window plays it
        if (l.lock == Lock::failed) {
            tell(l.why + "; the game in " + path + " is passed over");
            continue;
        }
        const FileText f = read_record_file(path);
        const ParsedRecord p = f.read ? parse_record(f.text) : ParsedRecord{};
        if (!p.record) {
            tell(path + (f.read ? ": " + p.message : " " + f.fault + ".") + " It is passed over.");
            release_lock(path, l.fd);
            continue;
        }
        hold(l.fd);
        journal = path;
        return p.record;
    }
    tell("there is no unfinished game to resume; a new game starts");
    return std::nullopt;
}

const std::string& journal_file() {
    return journal;
}

void write_journal(const Record& record) {
    std::string why;
    if ((journal.empty() && !name_journal(why)) || !replace_file(journal, record_text(record), why))
        return write_failed(why);
    write_succeeded();
}

void finish(const Record& record) {
    std::string why;
    if (journal.empty() && !name_journal(why)) return write_failed(why);
    const std::string kept = folder("finished") + "/" + name_of(journal);
    if (!make_folder(folder("finished"), why) || !replace_file(kept, record_text(record), why))
        tell(why + "; this game's record is not kept in finished/");
    if (::unlink(journal.c_str()) != 0 && errno != ENOENT)
        tell("cannot remove the finished game's journal " + journal + ": " + std::strerror(errno));
    sync_folder(folder("unfinished"));
    unlock_journal();
    journal.clear();
    keep_last_finished(folder("finished"));
}

bool set_aside_refused() {
    if (journal.empty()) { // a game that had ended: finished with its record
        tell("its record is kept with the finished games, in " + folder("finished"));
        return true;
    }
    const std::string aside = journal + ".refused";
    const bool renamed = std::rename(journal.c_str(), aside.c_str()) == 0;
    if (renamed) {
        tell("it is kept as " + aside + "; --resume goes on with the game before it");
        sync_folder(folder("unfinished"));
    } else {
        tell("cannot rename " + journal + ": " + std::strerror(errno));
    }
    unlock_journal();
    journal.clear();
    return renamed;
}

} // namespace pc::sdl
