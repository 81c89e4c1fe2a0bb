#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vesk {

// Opens the file the engine is to play, once: a missing file, a directory, a FIFO, a
// device, an unreadable or an empty file are refused (MediaPlayerError). O_NONBLOCK
// keeps the open from waiting on a FIFO (or a device) and fstat tells what was
// opened; the engine then reads that same file through its descriptor, so swapping
// the path for a FIFO after this check changes nothing. The descriptor is
// close-on-exec and the caller's to close.
int OpenPlayableFile(const std::string& path);

// The checks above on a descriptor opened elsewhere (the engine gets its files so):
// a regular file that is not empty. Returns its size; `name` is for the message.
off_t CheckPlayableFile(int fd, const std::string& name);

// What tells one file from another, and a file from itself changed since: its
// device, inode, size and modification time.
struct FileStamp {
    dev_t device;
    ino_t inode;
    off_t size;
    std::int64_t modified;  // nanoseconds
    bool operator==(const FileStamp&) const = default;
};
// The stamp of the open file, or nothing when fstat fails.
std::optional<FileStamp> StampOf(int fd);

}  // namespace vesk
