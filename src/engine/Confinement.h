#pragma once

#include <string>
#include <vector>

// What the engine process gives up once GStreamer has started, so that a file that
// exploits a decoder gains little: no way out over the network, no socket it could
// reach but the ones it holds, no file it could write, no program it could run, no
// other process it could reach. All of it holds
// for every thread the process has or starts; none of it can be undone.
namespace vesk::engine {

enum class Confined {
    kYes,
    kUnsupported,  // this kernel (or this machine's architecture) has no such filter
    kFailed,
};

// A seccomp filter (x86-64): every call of another ABI (i386, x32) fails with
// ENOSYS; making a socket and connecting one fail with EACCES (the engine's channel
// and its sound server connections are made before), and so does a socket pair of
// any family but AF_UNIX (a local pair reaches nothing else); io_uring fails with
// ENOSYS; running a program and
// making a process (fork, a clone that is not a thread) fail with EACCES;
// changing a file's mode, owner or times fails with EPERM; a signal to any other
// process, tracing one, and leaving the namespaces fail with EPERM. What is
// refused is refused quietly: nothing is printed.
Confined RestrictSystemCalls();

// The engine's own limits: kMostOpenFiles descriptors, and (outside builds with
// AddressSanitizer, whose shadow memory needs terabytes of address space)
// kMostAddressSpace bytes of address space, so a decoder's runaway allocation
// fails at once.
inline constexpr int kMostOpenFiles = 256;
inline constexpr unsigned long long kMostAddressSpace = 4ULL << 30;
Confined LimitResources();

// Writes anywhere fail with EACCES (creating, writing, truncating, removing or
// renaming a file or folder), except to the sound devices (/dev/snd, /dev/shm,
// /dev/null) and to `writable`: existing files or folders, each granted beneath
// itself. Reading is left as it is. Call it before the process starts a thread:
// a thread that exists already keeps writing.
Confined ForbidFileWrites(const std::vector<std::string>& writable);

// The version of this kernel's Landlock, which ForbidFileWrites needs; 0 if none.
int LandlockVersion();

}  // namespace vesk::engine
