#include "server/fd_io.h"

#include <unistd.h>

#include <cerrno>

namespace rooms {
namespace {

// Calls step(offset, left) until size bytes went through, again when a
// signal interrupted it.
template <class Step>
bool all(std::size_t size, Step step) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = step(done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool write_all(int fd, const void* data, std::size_t size) {
    return all(size, [&](std::size_t at, std::size_t left) {
        return ::write(fd, static_cast<const char*>(data) + at, left);
    });
}

bool read_all(int fd, void* data, std::size_t size) {
    return all(size, [&](std::size_t at, std::size_t left) {
        return ::read(fd, static_cast<char*>(data) + at, left);
    });
}

} // namespace rooms
