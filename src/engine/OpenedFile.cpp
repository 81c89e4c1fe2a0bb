/*
 * Admits only regular, non-empty files for playback, either opening one by path or checking a
 * descriptor opened elsewhere, and takes the stamp by which open files are compared. Refusals are
 * thrown as MediaPlayerError, while a failed stamp is just an empty optional.
 */
#include "OpenedFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FileBytes.h"
#include "MediaPlayer.h"

namespace vesk {

std::optional<FileStamp> StampOf(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return std::nullopt;
    // Widened before multiplying, so the nanoseconds fit: 2 s and 5 ns give 2000000005.
    return FileStamp{
        info.st_dev, info.st_ino, info.st_size,
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

int OpenPlayableFile(const std::string& path) {
    if (path.empty()) throw MediaPlayerError("no file name given");
    // The system reads a path only up to its first NUL, so "a\0b" would open "a".
    if (path.find('\0') != std::string::npos) throw MediaPlayerError("no such file");
    FileBytes file(path);
    if (!file.IsOpen()) {
        if (file.Error() != 0) {
            throw MediaPlayerError("cannot open " + path + ": " + std::strerror(file.Error()));
        }
        throw MediaPlayerError(path + " is not a regular file");
    }
    if (file.Size() == 0) throw MediaPlayerError(path + " is empty");
    return file.Release();
}

off_t CheckPlayableFile(int fd, const std::string& name) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        throw MediaPlayerError(name + " is not a regular file");
    }
    if (info.st_size == 0) throw MediaPlayerError(name + " is empty");
    return info.st_size;
}

}  // namespace vesk
