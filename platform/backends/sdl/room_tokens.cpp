// Token files: read only if regular and not through a symlink, at most a
// token's length; written whole and renamed into place.
#include "platform/backends/sdl/room_tokens.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/backends/sdl/journal.h"
#include "platform/backends/sdl/room_link.h"

namespace pc::sdl {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTokenLength = 26;
constexpr auto kUnusedFor = std::chrono::hours(24 * 7);

bool told = false;

void tell_once(const std::string& what) {
    if (told) return;
    told = true;
    std::fprintf(stderr, "quillmarsh: %s; this window's seats last as long as it does\n",
                 what.c_str());
}

fs::path folder() {
    const std::string state = state_folder();
    return state.empty() ? fs::path() : fs::path(state) / "rooms";
}

// Only a room's code names a file here: it holds no '/' and no dot.
fs::path file_of(const std::string& room) {
    const fs::path dir = folder();
    if (dir.empty() || !is_room_code(room)) return {};
    return dir / room;
}

void forget_unused(const fs::path& dir) {
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        std::error_code e;
        if (entry.is_symlink(e) || !entry.is_regular_file(e)) continue;
        if (now - entry.last_write_time(e) > kUnusedFor) fs::remove(entry.path(), e);
    }
}

} // namespace

std::string kept_token(const std::string& room) {
    const fs::path path = file_of(room);
    if (path.empty()) return "";
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return "";
    struct stat about {};
    char text[kTokenLength + 1];
    ssize_t got = -1;
    if (::fstat(fd, &about) == 0 && S_ISREG(about.st_mode)) got = ::read(fd, text, sizeof text);
    ::close(fd);
    if (got != static_cast<ssize_t>(kTokenLength)) return "";
    return std::string(text, kTokenLength);
}

void keep_token(const std::string& room, const std::string& token) {
    const fs::path path = file_of(room);
    if (path.empty()) return tell_once("no folder to keep this device's seats in");
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error)
        return tell_once("cannot make " + path.parent_path().string() + ": " + error.message());
    fs::permissions(path.parent_path(), fs::perms::owner_all, error);
    forget_unused(path.parent_path());
    const std::string part = path.string() + ".part";
    const int fd =
        ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return tell_once("cannot write " + part + ": " + std::strerror(errno));
    const bool written =
        ::write(fd, token.data(), token.size()) == static_cast<ssize_t>(token.size());
    ::close(fd);
    if (!written || ::rename(part.c_str(), path.c_str()) != 0) {
        ::unlink(part.c_str());
        tell_once("cannot write " + path.string());
    }
}

void forget_token(const std::string& room) {
    const fs::path path = file_of(room);
    if (!path.empty()) ::unlink(path.c_str());
}

} // namespace pc::sdl
