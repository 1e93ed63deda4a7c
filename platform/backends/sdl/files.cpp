#include "platform/backends/sdl/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/record/record.h"

namespace pc::sdl {
namespace {

std::string error_text() {
    return std::strerror(errno);
}

// What a file that is not a regular one is, for the player.
std::string what_it_is(const struct stat& st) {
    if (S_ISLNK(st.st_mode))
        return "is a symbolic link; records are read only from the file itself";
    if (S_ISDIR(st.st_mode)) return "is a directory, not a record";
    if (S_ISFIFO(st.st_mode)) return "is a FIFO, not a record";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "is a device, not a record";
    if (S_ISSOCK(st.st_mode)) return "is a socket, not a record";
    return "is not a regular file";
}

std::string too_large(long long size) {
    return "is " + std::to_string(size) + " bytes, larger than any record (" +
           std::to_string(kMaxRecordBytes) + " bytes at most)";
}

// At most one byte more than a record may have: enough to tell a file that
// grew past the limit since it was looked at.
bool read_bounded(int fd, std::string& text) {
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(chunk, static_cast<std::size_t>(n));
        if (text.size() > kMaxRecordBytes) return true;
    }
}

bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

FileText read_record_file(const std::string& path) {
    FileText f;
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
        f.fault = "cannot be read: " + error_text();
        f.unreadable = true;
        return f;
    }
    if (!S_ISREG(named.st_mode)) {
        f.fault = what_it_is(named);
        return f;
    }
    if (named.st_size > static_cast<off_t>(kMaxRecordBytes)) {
        f.fault = too_large(named.st_size);
        return f;
    }
    // Opened without following a link and without blocking, then checked to
    // be the file looked at: nothing put in its place meanwhile is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        f.fault = "cannot be read: " + error_text();
        f.unreadable = true;
        return f;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != named.st_ino ||
        opened.st_dev != named.st_dev) {
        ::close(fd);
        f.fault = "changed while it was being opened";
        return f;
    }
    const bool read = read_bounded(fd, f.text);
    f.fault = read ? "" : "cannot be read: " + error_text();
    f.unreadable = !read;
    ::close(fd);
    if (read && f.text.size() > kMaxRecordBytes) f.fault = too_large(f.text.size());
    f.read = f.fault.empty();
    return f;
}

bool sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool replace_file(const std::string& path, const std::string& text, std::string& why) {
    const std::string part = path + ".part";
    // A part file left by a process that stopped, or anything put in its
    // place, is removed (a link itself, never what it points to); the new
    // one is made by this call alone.
    if (::unlink(part.c_str()) != 0 && errno != ENOENT) {
        why = "cannot remove " + part + ": " + error_text();
        return false;
    }
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = "cannot make " + part + ": " + error_text();
        return false;
    }
    const bool written = write_all(fd, text) && ::fsync(fd) == 0;
    const std::string write_error = written ? "" : error_text();
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        why = "cannot write " + part + ": " + (written ? error_text() : write_error);
        ::unlink(part.c_str());
        return false;
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        why = "cannot rename " + part + " to " + path + ": " + error_text();
        ::unlink(part.c_str());
        return false;
    }
    if (!sync_folder(folder_of(path))) {
        why = "cannot sync the folder of " + path + ": " + error_text();
        return false;
    }
    return true;
}

LockResult lock_beside(const std::string& path) {
    LockResult r;
    const std::string name = path + ".lock";
    const int fd =
        ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        r.why = "cannot make the lock " + name + ": " +
                (errno == ELOOP ? std::string("it is a symbolic link") : error_text());
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        r.why = "cannot use the lock " + name + ": it is not a regular file";
        return r;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        r.why = "cannot lock " + name + ": " + error_text();
        ::close(fd);
        r.lock = held ? Lock::held_elsewhere : Lock::failed;
        return r;
    }
    r.lock = Lock::taken;
    r.fd = fd;
    return r;
}

} // namespace pc::sdl
