// Stands in for read(2) and pread(2) in the fuzz targets that check which bytes
// the readers read. A definition in the program comes before the C library's
// and the sanitizer's own (which are weak), so every call lands here; it checks
// the buffer as the sanitizer would, logs the call and makes the system call.

#include <sanitizer/asan_interface.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "FuzzSupport.h"

namespace vesk::fuzz {
namespace {

ReadCall calls[kMaxLoggedReads];
std::size_t count = 0;
bool logging = false;

void Log(bool positioned, void* buf, std::size_t n, off_t offset) {
    FUZZ_CHECK(!__asan_region_is_poisoned(buf, n));
    if (!logging) return;
    if (count < kMaxLoggedReads) calls[count] = {positioned, n, offset};
    ++count;
}

}  // namespace

void StartReadLog() {
    count = 0;
    logging = true;
}

std::size_t StopReadLog() {
    logging = false;
    FUZZ_CHECK(count <= kMaxLoggedReads);
    return count;
}

const ReadCall& LoggedRead(std::size_t i) { return calls[i]; }

}  // namespace vesk::fuzz

extern "C" ssize_t pread(int fd, void* buf, size_t n, off_t offset) {
    vesk::fuzz::Log(true, buf, n, offset);
    return syscall(SYS_pread64, fd, buf, n, offset);
}

extern "C" ssize_t pread64(int fd, void* buf, size_t n, off_t offset) {
    vesk::fuzz::Log(true, buf, n, offset);
    return syscall(SYS_pread64, fd, buf, n, offset);
}

extern "C" ssize_t read(int fd, void* buf, size_t n) {
    vesk::fuzz::Log(false, buf, n, 0);
    return syscall(SYS_read, fd, buf, n);
}
