#pragma once

// What the fuzz targets share: a file that holds the input, and a log of the
// reads the code under test makes.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace vesk::fuzz {

// Fails the run, so libFuzzer keeps the input that caused it.
#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

// The input as a regular file that the readers open by path, as they open any
// track: a memory file reached through /proc/self/fd, rewritten for each run,
// so no run touches the disk.
class InputFile {
public:
    InputFile() : fd_(::memfd_create("fuzz-input", MFD_CLOEXEC)) {
        FUZZ_CHECK(fd_ >= 0);
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    const std::string& Write(const unsigned char* data, std::size_t size) {
        FUZZ_CHECK(::ftruncate(fd_, 0) == 0);
        FUZZ_CHECK(size == 0 || ::pwrite(fd_, data, size, 0) == static_cast<ssize_t>(size));
        return path_;
    }

private:
    int fd_;
    std::string path_;
};

// A directory of the process's own for files that are replaced by rename, in
// memory when /dev/shm is there; removed at exit.
inline const std::string& ScratchDir() {
    static const std::string dir = [] {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vesk-fuzz-XXXXXX";
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        static std::string removeAtExit;
        removeAtExit = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removeAtExit, ignored);
        });
        return pattern;
    }();
    return dir;
}

inline void WriteFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(bytes.empty() ||
               ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    FUZZ_CHECK(::close(fd) == 0);
}

inline std::string ReadFile(const std::string& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        bytes.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

// Every read(2) and pread(2) the process makes between StartReadLog() and
// StopReadLog(), kept in a fixed table of kMaxLoggedReads (ReadLog.cpp).
inline constexpr std::size_t kMaxLoggedReads = 160;
struct ReadCall {
    bool positioned;  // pread; read otherwise
    std::size_t count;
    off_t offset;  // of a pread
};
void StartReadLog();
// The number of calls logged; more than fit in the table counts as a failure.
std::size_t StopReadLog();
const ReadCall& LoggedRead(std::size_t i);

}  // namespace vesk::fuzz
