#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace vesk {

// A regular file opened read-only for a few positioned reads, closed when this
// goes out of scope, so every way out of a reader closes it.
//
// The open never blocks and never takes a terminal: O_NONBLOCK makes opening a
// FIFO with no writer (or a device that waits for a carrier) return at once,
// and the fstat right after it turns away anything that is not a regular file
// before a single byte is read. Checking the type first with stat() and then
// opening would leave a window in which the path is swapped for a FIFO.
// Nothing is locked, so the media player may hold the same file open.
class FileBytes {
public:
    explicit FileBytes(const std::string& path);
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    // True when the path named a regular file that could be opened for reading.
    bool IsOpen() const { return fd_ >= 0; }
    off_t Size() const { return size_; }

    // One pread of up to `count` bytes at `offset`: the count read (less than
    // asked only at the end of the file), or -1 on a read error.
    ssize_t ReadAt(void* buffer, std::size_t count, off_t offset) const;

private:
    int fd_ = -1;
    off_t size_ = 0;
};

}  // namespace vesk
