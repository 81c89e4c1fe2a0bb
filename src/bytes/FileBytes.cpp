/*
 * Reads files by position through a descriptor, without moving a shared file offset. FileBytes
 * opens and checks the file and owns the descriptor; FileWindow only borrows one, together with
 * the caller's buffer, so both must outlive it. Its reads go through ReadAt, which hides
 * interrupted calls.
 */
#include "FileBytes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace vesk {

ssize_t ReadAt(int fd, void* buffer, std::size_t count, off_t offset) {
    ssize_t got;
    do {
        got = ::pread(fd, buffer, count, offset);
    } while (got < 0 && errno == EINTR);
    return got;
}

std::string ExecutableDirectory() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return {};
        // readlink adds no NUL and cuts a long path silently, so a completely filled buffer may
        // hold only part of it and is doubled for another try.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            const std::string path(buffer.data(), static_cast<std::size_t>(length));
            return path.substr(0, path.rfind('/'));
        }
        buffer.resize(buffer.size() * 2);
    }
}

FileBytes::FileBytes(const std::string& path, int flags) {
    // A path with a NUL in it would open some other, shorter path.
    if (path.empty() || std::memchr(path.data(), '\0', path.size()) != nullptr) return;
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error_ = errno;
        return;
    }
    if (::fstat(fd, &status_) != 0 || !S_ISREG(status_.st_mode)) {
        ::close(fd);
        // Clearing the status makes Size() 0 again, while error_ stays 0 to tell this case from a
        // failed open.
        status_ = {};
        return;
    }
    fd_ = fd;
}

FileBytes::~FileBytes() {
    if (fd_ >= 0) ::close(fd_);
}

FileWindow::FileWindow(int fd, off_t base, std::uint64_t size, std::span<char> buffer, int maxReads)
    : fd_(fd), base_(base), size_(size), buffer_(buffer), readsLeft_(maxReads) {}

std::string_view FileWindow::Get(std::uint64_t offset, std::size_t n) {
    if (offset >= size_) return {};
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
    // A range not wholly held is read afresh from its own offset. With a 4096-byte buffer on a
    // 10000-byte part, Get(0, 10) holds 0 to 4095; Get(4090, 10) crosses that end and loads 4090
    // to 8185. Views handed out earlier then show the new bytes.
    if (offset < start_ || offset + n > start_ + held_) {
        if (readsLeft_ == 0) return {};
        --readsLeft_;
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), size_ - offset));
        const ssize_t got = ReadAt(fd_, buffer_.data(), want, base_ + static_cast<off_t>(offset));
        start_ = offset;
        // After a failed read nothing counts as held, so the view below is empty and the next Get
        // reads again.
        held_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    const std::size_t at = static_cast<std::size_t>(offset - start_);
    return std::string_view(buffer_.data() + at, std::min(n, held_ - at));
}

}  // namespace vesk
