/*
 * Opens one file and reads it at given offsets, repeating an open or read that a signal
 * interrupts. A failed open shows only in IsOpen.
 */
#include "FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vesk {

FileBytes::FileBytes(const std::string& path) {
    // A path with a NUL in it would open some other, shorter path.
    if (path.empty() || std::memchr(path.data(), '\0', path.size()) != nullptr) return;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    // Set only after every check, so an earlier return leaves the destructor nothing to close. The
    // size is the one at opening.
    fd_ = fd;
    size_ = st.st_size;
}

FileBytes::~FileBytes() {
    if (fd_ >= 0) ::close(fd_);
}

ssize_t FileBytes::ReadAt(void* buffer, std::size_t count, off_t offset) const {
    ssize_t got;
    do {
        got = ::pread(fd_, buffer, count, offset);
    } while (got < 0 && errno == EINTR);
    return got;
}

}  // namespace vesk
