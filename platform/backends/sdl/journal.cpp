// The journal's files: write-and-rename for every change, a lock file held
// for as long as a window plays the game.
#include "platform/backends/sdl/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace pc::sdl {
namespace {

namespace fs = std::filesystem;

fs::path journal;    // this game's file in unfinished/, empty until named
int lock_fd = -1;    // held while this window plays it
bool failed = false; // told once: the game goes on without a journal

void tell_once(const std::string& what) {
    if (failed) return;
    failed = true;
    std::fprintf(stderr, "quillmarsh: %s; the game goes on without a journal\n", what.c_str());
}

fs::path folder(const char* name) {
    return fs::path(state_folder()) / name;
}

// Locks path's lock file for this process; false if another holds it.
bool lock(const fs::path& path) {
    const std::string name = path.string() + ".lock";
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    if (lock_fd >= 0) ::close(lock_fd);
    lock_fd = fd;
    return true;
}

void unlock_and_remove(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path.string() + ".lock", ignored);
    if (lock_fd >= 0) ::close(lock_fd);
    lock_fd = -1;
}

bool sync_folder(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The whole file replaced at once: a reader (or a power cut) sees the old
// text or the new one, never a mix.
bool replace(const fs::path& path, const std::string& text) {
    const std::string part = path.string() + ".part";
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool written = done == text.size() && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(part.c_str(), path.c_str()) != 0) {
        ::unlink(part.c_str());
        return false;
    }
    return sync_folder(path.parent_path());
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

bool name_journal() {
    std::error_code error;
    fs::create_directories(folder("unfinished"), error);
    if (error || state_folder().empty()) {
        tell_once("cannot make " + folder("unfinished").string() + ": " + error.message());
        return false;
    }
    journal = folder("unfinished") / new_name();
    if (!lock(journal)) {
        tell_once("cannot lock " + journal.string());
        journal.clear();
        return false;
    }
    return true;
}

std::string read_whole(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Records, newest first.
std::vector<fs::path> records_in(const fs::path& dir) {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error))
        if (entry.path().extension() == ".record") found.push_back(entry.path());
    std::sort(found.begin(), found.end(), std::greater<>());
    return found;
}

void keep_last_finished() {
    const std::vector<fs::path> finished = records_in(folder("finished"));
    std::error_code ignored;
    for (std::size_t i = kFinishedKept; i < finished.size(); ++i)
        fs::remove(finished[i], ignored);
}

} // namespace

std::string state_folder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return std::string(state) + "/quillmarsh";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/quillmarsh";
    return "";
}

std::optional<pc::Record> take_last_unfinished() {
    for (const fs::path& path : records_in(folder("unfinished"))) {
        if (!lock(path)) continue; // another window plays it
        const pc::ParsedRecord p = pc::parse_record(read_whole(path));
        if (!p.record) {
            std::fprintf(stderr, "quillmarsh: %s: %s\n", path.c_str(), p.message.c_str());
            unlock_and_remove(path);
            continue;
        }
        journal = path;
        return p.record;
    }
    std::fprintf(stderr, "quillmarsh: there is no unfinished game to resume; a new game starts\n");
    return std::nullopt;
}

void write_journal(const std::string& record_text) {
    if (failed || (journal.empty() && !name_journal())) return;
    if (!replace(journal, record_text)) tell_once("cannot write " + journal.string());
}

void finish(const std::string& record_text) {
    if (failed || (journal.empty() && !name_journal())) return;
    std::error_code error;
    fs::create_directories(folder("finished"), error);
    const fs::path kept = folder("finished") / journal.filename();
    if (error || !replace(kept, record_text)) {
        tell_once("cannot write " + kept.string());
        return;
    }
    fs::remove(journal, error);
    sync_folder(journal.parent_path());
    unlock_and_remove(journal);
    keep_last_finished();
}

} // namespace pc::sdl
