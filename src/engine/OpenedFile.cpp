/*
 * Accepts a path or an already open descriptor only if it is a regular file with content, and
 * otherwise throws MediaPlayerError.
 */
#include "OpenedFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FileBytes.h"
#include "MediaPlayer.h"

namespace vesk {

int OpenPlayableFile(const std::string& path) {
    if (path.empty()) throw MediaPlayerError("no file name given");
    // System calls read a path only up to its first NUL, so "a.ogg\0x" would open a.ogg.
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
    // When fstat fails, the mode is not looked at; both cases give one message.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        throw MediaPlayerError(name + " is not a regular file");
    }
    if (info.st_size == 0) throw MediaPlayerError(name + " is empty");
    return info.st_size;
}

}  // namespace vesk
