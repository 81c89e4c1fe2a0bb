#include "OpenedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "MediaPlayer.h"

namespace vesk {

int OpenPlayableFile(const std::string& path) {
    if (path.empty()) throw MediaPlayerError("no file name given");
    if (path.find('\0') != std::string::npos) throw MediaPlayerError("no such file");
    int fd;
    do {
        fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw MediaPlayerError("cannot open " + path + ": " + std::strerror(errno));
    try {
        CheckPlayableFile(fd, path);
    } catch (...) {
        close(fd);
        throw;
    }
    return fd;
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
