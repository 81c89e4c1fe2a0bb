#pragma once

// Files read as bytes at positions of the reader's choosing.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

namespace vesk {

// One pread of up to `count` bytes at `offset`, again when a signal cut it
// short before it read anything: the count read (less than asked only at the
// end of the file), or -1 on a read error.
ssize_t ReadAt(int fd, void* buffer, std::size_t count, off_t offset);

// The folder of the running program's executable, as the kernel has it
// (/proc/self/exe), without a trailing '/'; empty when it cannot be read.
// What the program finds beside itself is looked for there.
std::string ExecutableDirectory();

// A regular file opened for a few positioned reads, closed when this goes out
// of scope, so every way out of a reader closes it.
//
// The open never blocks and never takes a terminal: O_NONBLOCK makes opening a
// FIFO with no writer (or a device that waits for a carrier) return at once,
// and the fstat right after it turns away anything that is not a regular file
// before a single byte is read. Checking the type first with stat() and then
// opening would leave a window in which the path is swapped for a FIFO.
// Nothing is locked, so the media player may hold the same file open.
class FileBytes {
public:
    // `flags` is O_RDONLY, or O_RDWR for a file that is to be written too,
    // with O_NOFOLLOW where a link at the path must not be followed.
    explicit FileBytes(const std::string& path, int flags = O_RDONLY);
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    // True when the path named a regular file that could be opened.
    bool IsOpen() const { return fd_ >= 0; }
    // True when it was not opened because nothing is there (a write may
    // create it), rather than because it could not be opened or is no
    // regular file.
    bool Missing() const { return error_ == ENOENT; }
    // Why it was not opened: the open's errno, or 0 when what it opened was
    // no regular file (or the path was empty or held a NUL).
    int Error() const { return error_; }
    int Descriptor() const { return fd_; }
    // The open file's status, as fstat gave it.
    const struct stat& Status() const { return status_; }
    off_t Size() const { return status_.st_size; }

    // Hands the open descriptor to the caller, who closes it from then on.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

    ssize_t ReadAt(void* buffer, std::size_t count, off_t offset) const {
        return vesk::ReadAt(fd_, buffer, count, offset);
    }

private:
    int fd_ = -1;
    int error_ = 0;
    struct stat status_ {};
};

// A part of a file, [base, base + size), read through one buffer: a walk over
// many small records (frame headers, tag frames) costs one read a buffer
// rather than one a record. At most `maxReads` reads are made whatever the
// walk asks for, so that a file that claims much bounds its own cost. The
// buffer is the caller's, which may keep it on the stack so that a read
// allocates nothing.
class FileWindow {
public:
    FileWindow(int fd, off_t base, std::uint64_t size, std::span<char> buffer,
               int maxReads = std::numeric_limits<int>::max());

    std::uint64_t Size() const { return size_; }

    // Up to n bytes (n at most the buffer's size) at `offset` of the part;
    // fewer at its end, where the file cannot be read, or once the reads
    // are used up.
    std::string_view Get(std::uint64_t offset, std::size_t n);
    // Exactly n bytes at `offset`, or nothing.
    const unsigned char* At(std::uint64_t offset, std::size_t n) {
        if (offset > size_ || n > size_ - offset) return nullptr;
        const std::string_view got = Get(offset, n);
        return got.size() == n ? reinterpret_cast<const unsigned char*>(got.data()) : nullptr;
    }

private:
    const int fd_;
    const off_t base_;
    const std::uint64_t size_;
    const std::span<char> buffer_;
    std::uint64_t start_ = 0;
    std::size_t held_ = 0;
    int readsLeft_;
};

}  // namespace vesk
